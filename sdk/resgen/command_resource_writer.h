#pragma once

// Printer-command resources ("COMRES_" files) as the generator writes them:
// phases of commands made of elements, encoded in the layout of a version.

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/resgen/print_mode_index.h"

namespace dtf::sdk_resgen {

struct CommandElementSpec {
  int32_t kind = 0;  // 0 direct, 1 reference, 2 calculated, 3 repetition
  int32_t data_type = 6;
  int32_t default_output_type = 0;
  int32_t byte_order = 0;
  std::vector<uint8_t> bytes;  // direct bytes, repetition pattern
  int32_t repeat_count = 0;
  int32_t reference_id = 0;
  int32_t length_limit = 0;
  uint8_t pad_flag = 0;
  uint8_t fill_byte = 0;
  int32_t calculation = 0;  // 0 length, 1 sum
  int32_t first = 0;
  int32_t last = 0;
};

struct CommandSpec {
  std::vector<CommandElementSpec> elements;
};

struct PhaseSpec {
  int32_t number = 0;
  std::vector<CommandSpec> commands;
};

struct CommandResourceSpec {
  std::string version_text = "110";  // three characters
  // Which element header fields are written: 100 none, 101 the default
  // output type, 110 also the byte order.
  int32_t layout = 110;
  std::vector<PhaseSpec> phases;
};

CommandElementSpec direct_element(std::vector<uint8_t> bytes, int32_t default_output_type = 0);
CommandElementSpec reference_element(int32_t reference_id, int32_t data_type, int32_t byte_order,
                                     int32_t length_limit = 0, uint8_t pad_flag = 0, uint8_t fill_byte = 0,
                                     int32_t default_output_type = 0);
CommandElementSpec calc_element(int32_t calculation, int32_t first, int32_t last, int32_t data_type,
                                int32_t byte_order = 0);
CommandElementSpec repetition_element(std::vector<uint8_t> pattern, int32_t repeat_count);

std::vector<uint8_t> encode_command_resource(const CommandResourceSpec& spec);

CommandResourceSpec synthetic_command_resource(Series series);

}  // namespace dtf::sdk_resgen

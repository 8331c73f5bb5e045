#pragma once

// Encoder of the dot-count library's resource file: header, directory, index,
// records in the chosen byte order and the trailing MD5 digest.

#include <cstdint>
#include <string>
#include <vector>

namespace dtf::sdk_resgen {

struct DotCountRecord {
  uint32_t id = 0;
  uint8_t type = 1;  // 0/1 int32, 2 uint8, 3 char, 4 float, 5 double
  std::vector<double> values;  // converted to the record's type on writing
};

struct DotCountResource {
  bool big_endian = true;  // "MM", else "II"
  uint8_t major = 2;
  uint8_t minor = 0;
  std::vector<DotCountRecord> records;
};

std::vector<uint8_t> encode_dot_count_resource(const DotCountResource& resource);

// A small printer: four inks, one VSD with three dot sizes, flushing tables,
// one unit; enough for every calculator type.
DotCountResource synthetic_dot_count_resource(int calc_type);

}  // namespace dtf::sdk_resgen

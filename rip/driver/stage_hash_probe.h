#pragma once

// A diagnostic mode of the sheet RIP (KELMORIN_STAGE_HASH_JSON): content
// fingerprints of a run at fixed stages (decoded sources, the composed
// canvas after white underbase, the final drop maps before the writer, the
// finished print file) written as one JSON document per sheet, so two runs
// can be compared stage by stage. It never changes the printed output.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/sheet.h"
#include "settings/job/job_settings.h"

namespace dtf {

// Double quote, backslash and the control bytes escaped; every other byte,
// 0x80 and above included, unchanged.
std::string json_escape(std::string_view text);

// FNV-1a state per channel over every buffer fed to it, as if concatenated;
// only channels 0 to 4 are recorded.
struct StageHashAccumulator {
  static constexpr std::size_t kChannels = 5;

  StageHashAccumulator() = default;
  StageHashAccumulator(std::string name, std::uint32_t width, std::uint32_t height);

  void update(std::size_t channel, const std::uint8_t* data, std::size_t size);
  std::string to_json() const;

  std::string name;
  std::string row_order = "writer_bottom_to_top";
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = kChannels;
  std::array<std::uint64_t, kChannels> channel_hashes{};
  std::array<std::uint64_t, kChannels> channel_bytes{};
  std::array<std::uint64_t, kChannels> channel_nonzero_bytes{};
};

struct StageHashRunFacts {
  bool full_buffer = false;  // the sheet is rendered as one buffer
  std::string output_path;
  PrintMode mode;
  std::uint32_t src_dpi = 0;
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
  std::uint32_t device_width = 0;
  std::uint32_t device_height = 0;
  std::uint32_t output_channels = 0;  // slots of the normalised channel map
};

class StageHashProbe {
 public:
  // The document path when KELMORIN_STAGE_HASH_JSON is set and not empty.
  static std::string configured_path();

  // Switches the probe on: the runtime contract of the run and the two
  // accumulators sized to the sheet.
  void set_up(std::string path, const JobSettings& job, const StageHashRunFacts& facts);
  // One record per distinct (source path, page) of the sheet, in item order.
  void add_source_records(const Sheet& sheet);
  // The document, after the print file at `print_file_path` is complete.
  // Failures are logged, never thrown.
  void write_document(const std::string& print_file_path) const;

  bool enabled = false;
  std::string json_path;
  std::vector<std::string> sources;
  std::map<std::string, std::string> contract_text;
  std::map<std::string, std::uint64_t> contract_numbers;
  StageHashAccumulator canvas;
  StageHashAccumulator final;
};

}  // namespace dtf

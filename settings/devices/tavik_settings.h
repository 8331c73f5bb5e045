#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dtf::tavik {

// The vendor-printer block of a job. The field names are the JSON keys; the
// object holds exactly these keys, plus "file_connection" only when set.
struct Settings {
  std::int32_t schema = 1;
  std::string runtime_directory;
  std::int32_t print_mode_index = -1;  // -1: no print mode chosen
  std::uint32_t input_dpi = 600;       // 300 or 600
  // 0 save the PRN file only, 1 raw TCP/IP, 2 system print queue, 3 ZIO plug-in.
  std::uint8_t delivery = 0;
  // Connection kind remembered while the delivery is 0 (file only).
  std::optional<std::uint8_t> file_connection;
  std::string tcp_host;
  std::uint16_t tcp_port = 9100;
  std::string queue_name;
  std::string zio_plugin_path;
  std::string zio_address_hex;
  std::string printer_serial;
  double roll_width_mm = 0.0;
  double left_margin_mm = 0.0;
  double right_margin_mm = 0.0;
  bool manual_media = false;
  std::string media_observed_utc;
  std::int32_t media_bank = -1;
  std::string mdx_id;
  std::string tvmc_path;
  std::string cmcc_path;
  bool use_factory_calibration = false;
};

// Longest text a vendor record accepts in any of its text fields.
inline constexpr std::size_t kMaxTextBytes = 32768;

// At most kMaxTextBytes and free of NUL bytes.
bool text_within_limits(std::string_view text);

// Returns for usable settings; otherwise throws std::invalid_argument whose
// text is "Tavik settings: " and the first broken rule.
void validate_settings(const Settings& settings);

// Validates, then writes the object.
void to_json(nlohmann::json& json, const Settings& settings);

// Strict reader: exactly the known keys with their types and ranges. The
// target changes only when the whole document was accepted.
void from_json(const nlohmann::json& json, Settings& settings);

// Equal JSON forms; an invalid record makes the comparison throw.
bool operator==(const Settings& a, const Settings& b);

}  // namespace dtf::tavik

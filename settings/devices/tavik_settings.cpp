#include "settings/devices/tavik_settings.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace dtf::tavik {
namespace {

[[noreturn]] void invalid(const std::string& sentence) {
  throw std::invalid_argument("Tavik settings: " + sentence);
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A JSON integer as signed 64 bits; unsigned values beyond that range do not
// count as integers.
std::optional<std::int64_t> json_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::int64_t read_integer(const nlohmann::json& json, const char* key, std::int64_t low, std::int64_t high) {
  const auto value = json_integer(json.at(key));
  if (!value) invalid(std::string(key) + " must be an integer.");
  if (*value < low || *value > high) invalid(std::string(key) + " is out of range.");
  return *value;
}

std::string read_text(const nlohmann::json& json, const char* key) {
  const auto& value = json.at(key);
  if (!value.is_string()) invalid(std::string(key) + " must be text.");
  return value.get<std::string>();
}

double read_number(const nlohmann::json& json, const char* key) {
  const auto& value = json.at(key);
  if (!value.is_number()) invalid(std::string(key) + " must be a number.");
  return value.get<double>();
}

const nlohmann::json& default_settings_json() {
  static const nlohmann::json json = Settings{};
  return json;
}

}  // namespace

bool text_within_limits(std::string_view text) {
  return text.size() <= kMaxTextBytes && text.find('\0') == std::string_view::npos;
}

void validate_settings(const Settings& s) {
  if (s.schema != 1) invalid("unsupported version; edit or restore the saved settings.");
  if (s.delivery > 3) invalid("unsupported delivery method.");
  if (s.file_connection && (s.delivery != 0 || *s.file_connection >= 4)) {
    invalid("invalid printer connection for PRN output.");
  }
  if (s.input_dpi != 300 && s.input_dpi != 600) invalid("input resolution must be 300 or 600 dpi.");
  if (s.print_mode_index < -1 || s.tcp_port == 0 || s.media_bank < -1) invalid("invalid mode, port or media bank.");
  for (const std::string* text : {&s.runtime_directory, &s.tcp_host, &s.queue_name, &s.zio_plugin_path,
                                  &s.zio_address_hex, &s.printer_serial, &s.mdx_id, &s.tvmc_path, &s.cmcc_path,
                                  &s.media_observed_utc}) {
    if (!text_within_limits(*text)) invalid("invalid or excessive text.");
  }
  // Negative zero compares equal to zero and so passes.
  for (const double mm : {s.roll_width_mm, s.left_margin_mm, s.right_margin_mm}) {
    if (!std::isfinite(mm) || mm < 0.0) invalid("media dimensions must be finite and nonnegative.");
  }
  if (s.zio_address_hex.size() % 2 != 0) invalid("invalid ZIO printer address.");
  for (const char c : s.zio_address_hex) {
    if (!is_hex_digit(c)) invalid("invalid ZIO printer address.");
  }
}

void to_json(nlohmann::json& json, const Settings& s) {
  validate_settings(s);
  json = nlohmann::json{
      {"schema", s.schema},
      {"runtime_directory", s.runtime_directory},
      {"print_mode_index", s.print_mode_index},
      {"input_dpi", s.input_dpi},
      {"delivery", s.delivery},
      {"tcp_host", s.tcp_host},
      {"tcp_port", s.tcp_port},
      {"queue_name", s.queue_name},
      {"zio_plugin_path", s.zio_plugin_path},
      {"zio_address_hex", s.zio_address_hex},
      {"printer_serial", s.printer_serial},
      {"roll_width_mm", s.roll_width_mm},
      {"left_margin_mm", s.left_margin_mm},
      {"right_margin_mm", s.right_margin_mm},
      {"manual_media", s.manual_media},
      {"media_observed_utc", s.media_observed_utc},
      {"media_bank", s.media_bank},
      {"mdx_id", s.mdx_id},
      {"tvmc_path", s.tvmc_path},
      {"cmcc_path", s.cmcc_path},
      {"use_factory_calibration", s.use_factory_calibration},
  };
  if (s.file_connection) json["file_connection"] = *s.file_connection;
}

void from_json(const nlohmann::json& json, Settings& target) {
  if (!json.is_object()) invalid("expected an object.");
  const auto& templ = default_settings_json();
  for (const auto& item : json.items()) {
    if (item.key() != "file_connection" && !templ.contains(item.key())) {
      invalid("unsupported field '" + item.key() + "'.");
    }
  }
  for (const auto& item : templ.items()) {
    if (!json.contains(item.key())) invalid("missing field '" + item.key() + "'.");
  }

  constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
  Settings s;
  s.schema = static_cast<std::int32_t>(read_integer(json, "schema", 1, 1));
  s.print_mode_index = static_cast<std::int32_t>(read_integer(json, "print_mode_index", -1, kInt32Max));
  s.input_dpi = static_cast<std::uint32_t>(read_integer(json, "input_dpi", 300, 600));
  s.delivery = static_cast<std::uint8_t>(read_integer(json, "delivery", 0, 3));
  if (json.contains("file_connection")) {
    s.file_connection = static_cast<std::uint8_t>(read_integer(json, "file_connection", 0, 3));
  }
  s.tcp_port = static_cast<std::uint16_t>(read_integer(json, "tcp_port", 1, 65535));
  s.media_bank = static_cast<std::int32_t>(read_integer(json, "media_bank", -1, kInt32Max));

  s.runtime_directory = read_text(json, "runtime_directory");
  s.tcp_host = read_text(json, "tcp_host");
  s.queue_name = read_text(json, "queue_name");
  s.zio_plugin_path = read_text(json, "zio_plugin_path");
  s.zio_address_hex = read_text(json, "zio_address_hex");
  s.printer_serial = read_text(json, "printer_serial");
  s.media_observed_utc = read_text(json, "media_observed_utc");
  s.mdx_id = read_text(json, "mdx_id");
  s.tvmc_path = read_text(json, "tvmc_path");
  s.cmcc_path = read_text(json, "cmcc_path");

  s.roll_width_mm = read_number(json, "roll_width_mm");
  s.left_margin_mm = read_number(json, "left_margin_mm");
  s.right_margin_mm = read_number(json, "right_margin_mm");

  const auto& manual = json.at("manual_media");
  const auto& factory = json.at("use_factory_calibration");
  if (!manual.is_boolean() || !factory.is_boolean()) invalid("media/calibration choices must be boolean.");
  s.manual_media = manual.get<bool>();
  s.use_factory_calibration = factory.get<bool>();

  validate_settings(s);
  target = std::move(s);
}

bool operator==(const Settings& a, const Settings& b) {
  return nlohmann::json(a) == nlohmann::json(b);
}

}  // namespace dtf::tavik

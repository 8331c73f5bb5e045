#include "runtime/persistence/job_settings_document.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "runtime/persistence/job_settings_codec_internal.h"
#include "settings/devices/tavik_profile_binding.h"
#include "settings/devices/tavik_settings.h"

namespace dtf::job_session_detail {
namespace {

constexpr std::size_t kMaxTextBytes = 32768;
constexpr std::size_t kMaxArrayEntries = 64;
constexpr double kFloatMax = 3.4028234663852886e38;

void require_integer(const json& in, const std::string& path) {
  if (!in.is_number_integer()) invalid(path, "must be an integer.");
}

// A JSON unsigned value of 2^63 or more fits no signed field.
bool huge_unsigned(const json& in) {
  return in.is_number_unsigned() && in.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

template <typename T, typename Read>
void decode_list(const json& in, std::vector<T>& value, const std::string& path, Read read) {
  if (!in.is_array() || in.size() > kMaxArrayEntries) invalid(path, "must be an array of at most 64 entries.");
  std::vector<T> decoded;
  decoded.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    T entry{};
    read(in[i], entry, path + "[" + std::to_string(i) + "]");
    decoded.push_back(std::move(entry));
  }
  value = std::move(decoded);
}

// The vendor-printer records read themselves; their sentence becomes the
// field's, and the member changes only when the whole record was read.
template <typename Record>
void decode_vendor_record(const json& in, Record& value, const std::string& path) {
  Record read;
  try {
    tavik::from_json(in, read);
  } catch (const std::exception& e) {
    invalid(path, e.what());
  }
  value = std::move(read);
}

}  // namespace

void invalid(const std::string& path, const std::string& text) {
  throw std::invalid_argument("Saved job settings field '" + path + "' " + text);
}

void encode_value(json& out, bool value) { out = value; }
void encode_value(json& out, float value) { out = static_cast<double>(value); }
void encode_value(json& out, std::int32_t value) { out = static_cast<std::int64_t>(value); }
void encode_value(json& out, std::uint32_t value) { out = static_cast<std::uint64_t>(value); }
void encode_value(json& out, const std::string& value) { out = value; }

void encode_value(json& out, const std::vector<OutputChannelAssignment>& value) {
  out = json::array();
  for (OutputChannelAssignment entry : value) out.push_back(static_cast<std::int64_t>(entry));
}

void encode_value(json& out, const std::vector<std::string>& value) {
  out = json::array();
  for (const std::string& entry : value) out.push_back(entry);
}

void encode_value(json& out, const DeviceSpec& value) {
  out = json::object();
  Encoder encoder(out);
  encoder.field("board", value.board);
  encoder.field("head", value.head);
  if (value.backend != PrinterBackend::Board) encoder.field("backend", value.backend);
}

void encode_value(json& out, const PrintMode& value) {
  out = json::object();
  Encoder encoder(out);
  encoder.field("id", value.id);
  encoder.field("display_name", value.display_name);
  encoder.field("x_dpi", value.x_dpi);
  encoder.field("y_dpi", value.y_dpi);
  encoder.field("passes", value.passes);
  encoder.field("bit_depth", value.bit_depth);
}

void encode_value(json& out, const IccSettings& value) {
  out = json::object();
  Encoder encoder(out);
  encoder.field("enabled", value.enabled);
  encoder.field("input_rgb_profile", value.input_rgb_profile);
  encoder.field("input_cmyk_profile", value.input_cmyk_profile);
  encoder.field("output_profile", value.output_profile);
  encoder.field("output_profile_extra_channel_map", value.output_profile_extra_channel_map);
  encoder.field("intent", value.intent);
  encoder.field("use_bpc", value.use_bpc);
  encoder.field("preserved_extension_fields_json", value.preserved_extension_fields);
}

void encode_value(json& out, const tavik::Settings& value) { tavik::to_json(out, value); }
void encode_value(json& out, const tavik::ProfileBinding& value) { tavik::to_json(out, value); }

void decode_value(const json& in, bool& value, const std::string& path) {
  if (!in.is_boolean()) invalid(path, "must be true or false.");
  value = in.get<bool>();
}

void decode_value(const json& in, float& value, const std::string& path) {
  if (!in.is_number()) invalid(path, "must be a finite number.");
  const double read = in.get<double>();
  if (!std::isfinite(read) || std::fabs(read) > kFloatMax) invalid(path, "must be a finite number in range.");
  value = static_cast<float>(read);
}

void decode_value(const json& in, std::int32_t& value, const std::string& path) {
  require_integer(in, path);
  if (huge_unsigned(in)) invalid(path, "is out of range.");
  const std::int64_t read = in.get<std::int64_t>();
  if (read < std::numeric_limits<std::int32_t>::min() || read > std::numeric_limits<std::int32_t>::max()) {
    invalid(path, "is out of range.");
  }
  value = static_cast<std::int32_t>(read);
}

void decode_value(const json& in, std::uint32_t& value, const std::string& path) {
  require_integer(in, path);
  if (in.is_number_unsigned()) {
    const std::uint64_t read = in.get<std::uint64_t>();
    if (read > std::numeric_limits<std::uint32_t>::max()) invalid(path, "is out of range.");
    value = static_cast<std::uint32_t>(read);
    return;
  }
  const std::int64_t read = in.get<std::int64_t>();
  if (read < 0 || read > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
    invalid(path, "is out of range.");
  }
  value = static_cast<std::uint32_t>(read);
}

void decode_value(const json& in, std::string& value, const std::string& path) {
  if (!in.is_string()) invalid(path, "must be text.");
  const std::string& text = in.get_ref<const std::string&>();
  if (text.size() > kMaxTextBytes || text.find('\0') != std::string::npos) {
    invalid(path, "contains invalid or excessive text.");
  }
  value = text;
}

std::uint64_t decode_option(const json& in, std::uint64_t largest, const std::string& path) {
  require_integer(in, path);
  if (huge_unsigned(in)) invalid(path, "is out of range.");
  // Negative values read as huge unsigned ones, so they fail the bound too.
  const auto read = static_cast<std::uint64_t>(in.get<std::int64_t>());
  if (read > largest) invalid(path, "has an unsupported option.");
  return read;
}

void decode_value(const json& in, std::vector<OutputChannelAssignment>& value, const std::string& path) {
  decode_list(in, value, path, [](const json& entry, OutputChannelAssignment& out, const std::string& at) {
    decode_value(entry, out, at);
  });
}

void decode_value(const json& in, std::vector<std::string>& value, const std::string& path) {
  decode_list(in, value, path, [](const json& entry, std::string& out, const std::string& at) {
    decode_value(entry, out, at);
  });
}

void decode_value(const json& in, DeviceSpec& value, const std::string& path) {
  Decoder decoder(in, path + ".");
  DeviceSpec read;
  decoder.field("board", read.board);
  decoder.field("head", read.head);
  std::optional<PrinterBackend> backend;
  decoder.field("backend", backend);
  read.backend = backend.value_or(PrinterBackend::Board);
  decoder.finish();
  const bool compatible = read.board == DeviceBoard::Hoson ||
                          (read.board == DeviceBoard::BYHX && read.head == PrintHead::Q3900) ||
                          ((read.board == DeviceBoard::Senyang || read.board == DeviceBoard::WellPrintM1630) &&
                           read.head == PrintHead::QX300);
  if (!compatible) invalid(path, "contains an incompatible board/head combination.");
  value = read;
}

void decode_value(const json& in, PrintMode& value, const std::string& path) {
  Decoder decoder(in, path + ".");
  PrintMode read;
  decoder.field("id", read.id);
  decoder.field("display_name", read.display_name);
  decoder.field("x_dpi", read.x_dpi);
  decoder.field("y_dpi", read.y_dpi);
  decoder.field("passes", read.passes);
  // Two bits per screened pixel is the only depth there is.
  if (decode_option(decoder.require("bit_depth"), 2, path + ".bit_depth") != 2) {
    invalid(path + ".bit_depth", "has an unsupported option.");
  }
  read.bit_depth = 2;
  decoder.finish();
  if (read.x_dpi == 0 || read.y_dpi == 0 || read.passes == 0) {
    invalid(path, "requires positive resolution and pass count.");
  }
  value = std::move(read);
}

void decode_value(const json& in, IccSettings& value, const std::string& path) {
  Decoder decoder(in, path + ".");
  IccSettings read;
  decoder.field("enabled", read.enabled);
  decoder.field("input_rgb_profile", read.input_rgb_profile);
  decoder.field("input_cmyk_profile", read.input_cmyk_profile);
  decoder.field("output_profile", read.output_profile);
  decoder.field("output_profile_extra_channel_map", read.output_profile_extra_channel_map);
  read.intent = static_cast<IccIntent>(decode_option(decoder.require("intent"), 3, path + ".intent"));
  decoder.field("use_bpc", read.use_bpc);
  decoder.field("preserved_extension_fields_json", read.preserved_extension_fields);
  decoder.finish();
  std::string problem;
  if (!validate_icc_settings(read, &problem)) invalid(path, problem);
  value = std::move(read);
}

void decode_value(const json& in, tavik::Settings& value, const std::string& path) { decode_vendor_record(in, value, path); }

void decode_value(const json& in, tavik::ProfileBinding& value, const std::string& path) {
  decode_vendor_record(in, value, path);
}

Decoder::Decoder(const json& value, std::string prefix) : value_(value), prefix_(std::move(prefix)) {
  if (!value_.is_object()) invalid(prefix_, "must be an object.");
}

const json& Decoder::require(const char* key) {
  consumed_.insert(key);
  auto it = value_.find(key);
  if (it == value_.end()) invalid(prefix_ + key, "is missing.");
  return *it;
}

void Decoder::finish() const {
  for (auto it = value_.begin(); it != value_.end(); ++it) {
    if (consumed_.count(it.key()) == 0) invalid(prefix_ + it.key(), "is not supported by this version.");
  }
}

void in_range(float value, double min, double max, const char* key) {
  const double v = value;
  if (!(v >= min && v <= max)) invalid(key, "is out of range.");
}

void in_range(std::int32_t value, double min, double max, const char* key) {
  const double v = value;
  if (!(v >= min && v <= max)) invalid(key, "is out of range.");
}

std::int32_t decode_schema_version(Decoder& decoder) {
  std::int32_t version = 0;
  decoder.field("schema_version", version);
  if (version != 1 && version != 2) invalid("schema_version", "is not supported by this version.");
  return version;
}

template <>
nlohmann::json encode_document<JobSettings>(const JobSettings& value) {
  json document = json::object();
  document["schema_version"] = 1;
  Encoder encoder(document);
  common_fields(encoder, value);
  if (is_tavik_device(value.device)) {
    document["schema_version"] = 2;
    encoder.field("tavik", value.tavik);
    encoder.field("tavik_profile", value.tavik_profile);
  }
  encoder.field("icc", value.icc);
  JobSettings check;
  decode_document(document, check);
  return document;
}

template <>
void decode_document<JobSettings>(const nlohmann::json& document, JobSettings& value) {
  Decoder decoder(document, "");
  JobSettings read;
  const std::int32_t version = decode_schema_version(decoder);
  common_fields(decoder, read);
  const bool has_tavik = decoder.has("tavik");
  const bool has_binding = decoder.has("tavik_profile");
  if (has_tavik) decoder.field("tavik", read.tavik);
  if (has_binding) decoder.field("tavik_profile", read.tavik_profile);
  if (is_tavik_device(read.device) && (!has_tavik || !has_binding || version == 1)) {
    invalid("tavik", "is required for this Tavik job.");
  }
  decoder.field("icc", read.icc);
  decoder.finish();
  validate_common(read);
  value = std::move(read);
}

}  // namespace dtf::job_session_detail

#include "settings/colour/linearization_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/files/json_file.h"
#include "settings/document/settings_document.h"
#include "settings/job/calibration_job_settings.h"

namespace dtf {

namespace {

using json = nlohmann::json;

constexpr const char* kLinearizationType = "kelmorin_linearization";

bool fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

std::vector<int> all_channel_indices() {
  std::vector<int> indices(kRipSettingsChannelCount);
  for (int i = 0; i < kRipSettingsChannelCount; ++i) indices[static_cast<std::size_t>(i)] = i;
  return indices;
}

json make_document(const RipSettings& settings, const std::vector<int>& channels) {
  return json{{"type", kLinearizationType},
              {"schema_version", 1},
              {"created_at", linearization_file_detail::created_at_now()},
              {"linearization", linearization_to_json(settings, channels)}};
}

// A limit or gamma member: absent keeps `value`; present it must be a
// number.
bool read_channel_number(const json& entry, const char* key, float& value, const char* not_numeric,
                         std::string& message) {
  const auto it = entry.find(key);
  if (it == entry.end()) return true;
  if (!json_number_to_float(*it, value)) {
    message = not_numeric;
    return false;
  }
  return true;
}

bool read_channel(const json& entry, ChannelSettings& slot, std::string& message) {
  if (!entry.is_object()) {
    message = "Channel entry is not an object.";
    return false;
  }
  float limit = slot.limit;
  float gamma = slot.gamma;
  if (!read_channel_number(entry, "limit", limit, "Channel limit is not numeric.", message) ||
      !read_channel_number(entry, "gamma", gamma, "Channel gamma is not numeric.", message)) {
    return false;
  }
  if (!std::isfinite(limit) || !std::isfinite(gamma)) {
    message = "Channel limit/gamma contains invalid values.";
    return false;
  }
  std::vector<float> lut;
  if (const auto it = entry.find("lut"); it != entry.end() && !it->is_null()) {
    if (!it->is_array() || it->size() != kEngineLutSize) {
      message = "Channel LUT must contain exactly 256 values.";
      return false;
    }
    lut.reserve(kEngineLutSize);
    for (const auto& element : *it) {
      float value = 0.0f;
      if (!json_number_to_float(element, value)) {
        message = "Channel LUT contains a non-numeric value.";
        return false;
      }
      if (!std::isfinite(value)) {
        message = "Channel LUT contains an invalid value.";
        return false;
      }
      lut.push_back(std::clamp(value, 0.0f, 255.0f));
    }
  }
  slot.limit = std::clamp(limit, 0.0f, 255.0f);
  slot.gamma = std::clamp(gamma, 0.1f, 5.0f);
  slot.lut = std::move(lut);
  return true;
}

}  // namespace

namespace linearization_file_detail {

std::string created_at_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace linearization_file_detail

json linearization_to_json(const RipSettings& settings, const std::vector<int>& channel_indices) {
  json channels = json::object();
  for (const int index : channel_indices) {
    if (index < 0 || index >= kRipSettingsChannelCount) continue;
    channels[rip_settings_channel_name(index)] = channel_to_json(settings.channels[static_cast<std::size_t>(index)]);
  }
  return json{{"channels", std::move(channels)}};
}

bool validate_package_header(const json& root, const char* expected_type, std::string* error) {
  if (!root.is_object()) return fail(error, "Package root is not an object.");
  if (root.value("type", std::string()) != expected_type) return fail(error, "Wrong package type.");
  bool version_one = false;
  if (const auto it = root.find("schema_version"); it != root.end()) {
    if (!it->is_number()) {
      throw json::type_error::create(302, std::string("type must be number, but is ") + it->type_name(), &*it);
    }
    if (it->is_number_float()) {
      // Truncated toward zero, as an integer conversion would: 1.9 is 1.
      version_one = std::trunc(it->get<double>()) == 1.0;
    } else {
      version_one = it->is_number_unsigned() ? it->get<std::uint64_t>() == 1 : it->get<std::int64_t>() == 1;
    }
  }
  if (!version_one) return fail(error, "Unsupported package schema version.");
  return true;
}

bool apply_linearization_json(const json& section, const RipSettings& base, RipSettings& out, std::string* error) {
  const json* channels = nullptr;
  if (section.is_object()) {
    const auto it = section.find("channels");
    if (it != section.end() && it->is_object()) channels = &*it;
  }
  if (channels == nullptr) return fail(error, "Linearization package does not contain channels.");

  out = base;
  for (int index = 0; index < kRipSettingsChannelCount; ++index) {
    const std::string name = rip_settings_channel_name(index);
    const auto it = channels->find(name);
    if (it == channels->end()) {
      if (rip_settings_channel_is_base(index))
        return fail(error, "Linearization package is missing channel " + name + ".");
      continue;
    }
    ChannelSettings slot = out.channels[static_cast<std::size_t>(index)];
    std::string message;
    if (!read_channel(*it, slot, message)) return fail(error, "Invalid channel " + name + ": " + message);
    out.channels[static_cast<std::size_t>(index)] = std::move(slot);
  }
  return true;
}

bool export_linearization_file(const std::string& path, const RipSettings& settings, std::string* error) {
  return write_json_file_atomic(path, make_document(settings, all_channel_indices()), 2, error);
}

bool export_linearization_file(const std::string& path, const RipSettings& settings, const JobSettings& job,
                               std::string* error) {
  const JobSettings resolved = resolve_job_settings(job);
  json document = make_document(settings, rip_settings_linearization_channels_for_job(resolved));
  document["job_settings"] = job_to_json(job);
  return write_json_file_atomic(path, document, 2, error);
}

bool import_linearization_file(const std::string& path, const RipSettings& base, RipSettings& out, std::string* error) {
  json root;
  const BoundedReadResult read = parse_json_file_bounded_checked(path, kLinearizationFileMaxBytes, root);
  if (read.status == BoundedReadStatus::not_found) return fail(error, "Linearization file does not exist.");
  if (read.status != BoundedReadStatus::ok) return fail(error, read.message);
  if (!validate_package_header(root, kLinearizationType, error)) return false;
  const auto it = root.find("linearization");
  if (it == root.end()) return fail(error, "Linearization file does not contain linearization data.");
  return apply_linearization_json(*it, base, out, error);
}

}  // namespace dtf

#include "settings/devices/tavik_profile_binding.h"

#include <limits>
#include <stdexcept>

#include "settings/devices/tavik_settings.h"

namespace dtf::tavik {
namespace {

bool is_lower_hex_sha256(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool is_bound_text(const std::string& text) { return !text.empty() && text_within_limits(text); }

[[noreturn]] void corrupt_binding() {
  throw std::invalid_argument("Unsupported or corrupt Tavik ICC binding; choose the correct media/profile again.");
}

}  // namespace

bool operator==(const ProfileBinding& a, const ProfileBinding& b) {
  return a.model == b.model && a.pmi == b.pmi && a.mdx_id == b.mdx_id && a.path == b.path && a.sha256 == b.sha256;
}

bool operator!=(const ProfileBinding& a, const ProfileBinding& b) { return !(a == b); }

void validate_profile_binding(const ProfileBinding& b) {
  model_token(b.model);  // throws for an unsupported model
  if (b.pmi < 0) {
    if (b.pmi != -1 || !b.mdx_id.empty() || !b.path.empty() || !b.sha256.empty()) {
      throw std::invalid_argument("Incomplete Tavik ICC binding.");
    }
    return;
  }
  if (!is_bound_text(b.mdx_id) || !is_bound_text(b.path) || !is_lower_hex_sha256(b.sha256)) {
    throw std::invalid_argument("Invalid Tavik ICC model/mode/media/hash binding.");
  }
}

void to_json(nlohmann::json& json, const ProfileBinding& b) {
  validate_profile_binding(b);
  if (b.pmi < 0) {
    json = nullptr;
    return;
  }
  json = nlohmann::json{{"schema", 1},        {"model", model_token(b.model)}, {"pmi", b.pmi},
                        {"mdx_id", b.mdx_id}, {"path", b.path},                {"sha256", b.sha256}};
}

void from_json(const nlohmann::json& json, ProfileBinding& target) {
  if (json.is_null()) {
    target = ProfileBinding{};
    return;
  }
  if (!json.is_object() || json.size() != 6) corrupt_binding();
  for (const char* key : {"schema", "model", "pmi", "mdx_id", "path", "sha256"}) {
    if (!json.contains(key)) corrupt_binding();
  }
  const auto& schema = json.at("schema");
  const auto& pmi = json.at("pmi");
  if (!schema.is_number_integer() || schema.get<std::int64_t>() != 1) corrupt_binding();
  if (!json.at("model").is_string() || !pmi.is_number_integer() || !json.at("mdx_id").is_string() ||
      !json.at("path").is_string() || !json.at("sha256").is_string()) {
    corrupt_binding();
  }
  constexpr std::int64_t kMaxIndex = std::numeric_limits<std::int32_t>::max();
  const bool pmi_in_range = pmi.is_number_unsigned()
                                ? pmi.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMaxIndex)
                                : pmi.get<std::int64_t>() >= 0 && pmi.get<std::int64_t>() <= kMaxIndex;
  if (!pmi_in_range) throw std::invalid_argument("Invalid Tavik ICC mode index.");

  ProfileBinding b;
  b.model = parse_model(json.at("model").get<std::string>());
  b.pmi = static_cast<std::int32_t>(pmi.get<std::int64_t>());
  b.mdx_id = json.at("mdx_id").get<std::string>();
  b.path = json.at("path").get<std::string>();
  b.sha256 = json.at("sha256").get<std::string>();
  validate_profile_binding(b);
  target = std::move(b);
}

}  // namespace dtf::tavik

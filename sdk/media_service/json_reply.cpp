#include "sdk/media_service/json_reply.h"

#include <cmath>

namespace msc {

nlohmann::json ParseJsonReply(const std::string& text) {
  return nlohmann::json::parse(text, nullptr, false);
}

std::optional<uint64_t> WholeNumber(const nlohmann::json& value, uint64_t min, uint64_t max) {
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v >= min && v <= max) return v;
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    if (v >= 0 && static_cast<uint64_t>(v) >= min && static_cast<uint64_t>(v) <= max) return static_cast<uint64_t>(v);
    return std::nullopt;
  }
  if (value.is_number_float()) {
    const double v = value.get<double>();
    // 2^64 is the first double above every uint64_t.
    if (!std::isfinite(v) || v != std::floor(v) || v < 0 || v >= 18446744073709551616.0) return std::nullopt;
    const auto whole = static_cast<uint64_t>(v);
    if (whole >= min && whole <= max) return whole;
  }
  return std::nullopt;
}

std::optional<uint64_t> IdMember(const nlohmann::json& reply, const std::string& key) {
  if (!reply.is_object()) return std::nullopt;
  const auto it = reply.find(key);
  if (it == reply.end()) return std::nullopt;
  return WholeNumber(*it, 0, UINT64_MAX);
}

const std::string& GET_JSON(const nlohmann::json& object, const std::string& key) {
  static const std::string kEmpty;
  if (!object.is_object()) return kEmpty;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return kEmpty;
  return it->get_ref<const std::string&>();
}

}  // namespace msc

#pragma once

// The machinery the job-settings and override documents share: one field
// list drives both directions (the encoder writes a member, the decoder
// reads it), so the two documents cannot drift apart.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/job/job_settings.h"

namespace dtf::job_session_detail {

using nlohmann::json;

// Throws std::invalid_argument "Saved job settings field '<path>' <text>".
[[noreturn]] void invalid(const std::string& path, const std::string& text);

void encode_value(json& out, bool value);
void encode_value(json& out, float value);
void encode_value(json& out, std::int32_t value);
void encode_value(json& out, std::uint32_t value);
void encode_value(json& out, const std::string& value);
void encode_value(json& out, const std::vector<OutputChannelAssignment>& value);
void encode_value(json& out, const std::vector<std::string>& value);
void encode_value(json& out, const DeviceSpec& value);
void encode_value(json& out, const PrintMode& value);
void encode_value(json& out, const IccSettings& value);
void encode_value(json& out, const tavik::Settings& value);
void encode_value(json& out, const tavik::ProfileBinding& value);
template <typename E>
  requires std::is_enum_v<E>
void encode_value(json& out, E value) {
  out = static_cast<std::int64_t>(value);
}

void decode_value(const json& in, bool& value, const std::string& path);
void decode_value(const json& in, float& value, const std::string& path);
void decode_value(const json& in, std::int32_t& value, const std::string& path);
void decode_value(const json& in, std::uint32_t& value, const std::string& path);
void decode_value(const json& in, std::string& value, const std::string& path);
void decode_value(const json& in, std::vector<OutputChannelAssignment>& value, const std::string& path);
void decode_value(const json& in, std::vector<std::string>& value, const std::string& path);
void decode_value(const json& in, DeviceSpec& value, const std::string& path);
void decode_value(const json& in, PrintMode& value, const std::string& path);
void decode_value(const json& in, IccSettings& value, const std::string& path);
void decode_value(const json& in, tavik::Settings& value, const std::string& path);
void decode_value(const json& in, tavik::ProfileBinding& value, const std::string& path);
// An integer no larger (as an unsigned 64-bit number) than `largest`.
std::uint64_t decode_option(const json& in, std::uint64_t largest, const std::string& path);
template <typename E>
  requires std::is_enum_v<E>
void decode_value(const json& in, E& value, const std::string& path);

class Encoder {
 public:
  explicit Encoder(json& target) : target_(target) {}
  template <typename T>
  void field(const char* key, const T& value) {
    encode_value(target_[key], value);
  }
  template <typename T>
  void field(const char* key, const std::optional<T>& value) {
    if (value) encode_value(target_[key], *value);
  }

 private:
  json& target_;
};

class Decoder {
 public:
  // Throws "must be an object." on the prefix unless `value` is an object.
  Decoder(const json& value, std::string prefix);
  template <typename T>
  void field(const char* key, T& member) {
    consumed_.insert(key);
    auto it = value_.find(key);
    if (it == value_.end()) invalid(prefix_ + key, "is missing.");
    decode_value(*it, member, prefix_ + key);
  }
  template <typename T>
  void field(const char* key, std::optional<T>& member) {
    consumed_.insert(key);
    auto it = value_.find(key);
    if (it == value_.end()) {
      member.reset();
      return;
    }
    T fresh{};
    decode_value(*it, fresh, prefix_ + key);
    member = std::move(fresh);
  }
  // The value of a required key, named as consumed; "is missing." otherwise.
  const json& require(const char* key);
  bool has(const char* key) const { return value_.contains(key); }
  const std::string& prefix() const { return prefix_; }
  // Refuses the first key (in ascending order) no field call named.
  void finish() const;

 private:
  const json& value_;
  std::string prefix_;
  std::unordered_set<std::string> consumed_;
};

template <typename E>
  requires std::is_enum_v<E>
void decode_value(const json& in, E& value, const std::string& path) {
  std::uint64_t largest = 0;
  if constexpr (std::is_same_v<E, DeviceBoard>) largest = 3;
  if constexpr (std::is_same_v<E, PrintHead>) largest = 2;
  if constexpr (std::is_same_v<E, PrinterBackend>) largest = 2;
  if constexpr (std::is_same_v<E, OutputChannelAssignment>) largest = 20;
  if constexpr (std::is_same_v<E, SheetPlacementMode>) largest = 2;
  if constexpr (std::is_same_v<E, ScreeningPhasePolicy>) largest = 1;
  if constexpr (std::is_same_v<E, WhiteGenerationMode>) largest = 3;
  if constexpr (std::is_same_v<E, WhiteChokeAlgorithm>) largest = 4;
  if constexpr (std::is_same_v<E, ResamplingMode>) largest = 1;
  if constexpr (std::is_same_v<E, IccOverrideMode>) largest = 2;
  value = static_cast<E>(decode_option(in, largest, path));
}

// The members both documents carry, in reading order.
template <typename Codec, typename Job>
void common_fields(Codec& codec, Job& job) {
  codec.field("device", job.device);
  codec.field("print_mode", job.print_mode);
  codec.field("output_channel_map", job.output_channel_map);
  codec.field("extra_output_channels_enabled", job.extra_output_channels_enabled);
  codec.field("nesting_gap_in", job.nesting_gap_in);
  codec.field("sheet_width_in", job.sheet_width_in);
  codec.field("max_length_in", job.max_length_in);
  codec.field("sheet_margin_left_in", job.sheet_margin_left_in);
  codec.field("sheet_margin_right_in", job.sheet_margin_right_in);
  codec.field("sheet_margin_top_in", job.sheet_margin_top_in);
  codec.field("sheet_margin_bottom_in", job.sheet_margin_bottom_in);
  codec.field("sheet_placement_mode", job.sheet_placement_mode);
  codec.field("screening_phase_policy", job.screening_phase_policy);
  codec.field("white_generation_mode", job.white_generation_mode);
  codec.field("white_choke_enabled", job.white_choke_enabled);
  codec.field("white_choke_amount_px_at_300dpi", job.white_choke_amount_px_at_300dpi);
  codec.field("white_choke_algorithm", job.white_choke_algorithm);
  codec.field("white_choke_adaptive_min_width_dots", job.white_choke_adaptive_min_width_dots);
  codec.field("white_choke_adaptive_protect_light_enabled", job.white_choke_adaptive_protect_light_enabled);
  codec.field("white_choke_adaptive_lightness_threshold", job.white_choke_adaptive_lightness_threshold);
  codec.field("color_resampling_mode", job.color_resampling_mode);
  codec.field("color_resampling_linear_light", job.color_resampling_linear_light);
  codec.field("white_resampling_mode", job.white_resampling_mode);
  codec.field("white_ink_limit_enabled", job.white_ink_limit_enabled);
  codec.field("total_ink_budget_pct", job.total_ink_budget_pct);
  codec.field("max_white_pct", job.max_white_pct);
  codec.field("min_white_pct", job.min_white_pct);
}

// Calls `invalid(key, "is out of range.")` unless min <= value <= max; an
// absent optional is not checked.
void in_range(float value, double min, double max, const char* key);
void in_range(std::int32_t value, double min, double max, const char* key);
template <typename T>
void in_range(const std::optional<T>& value, double min, double max, const char* key) {
  if (value) in_range(*value, min, max, key);
}

template <typename Job>
void validate_common(const Job& job) {
  constexpr double kFloatMax = 3.4028234663852886e38;
  constexpr double kFloatMin = 1.1754943508222875e-38;
  in_range(job.nesting_gap_in, 0, kFloatMax, "nesting_gap_in");
  in_range(job.sheet_width_in, kFloatMin, kFloatMax, "sheet_width_in");
  in_range(job.max_length_in, kFloatMin, kFloatMax, "max_length_in");
  in_range(job.sheet_margin_left_in, 0, kFloatMax, "sheet_margin_left_in");
  in_range(job.sheet_margin_right_in, 0, kFloatMax, "sheet_margin_right_in");
  in_range(job.sheet_margin_top_in, 0, kFloatMax, "sheet_margin_top_in");
  in_range(job.sheet_margin_bottom_in, 0, kFloatMax, "sheet_margin_bottom_in");
  in_range(job.white_choke_amount_px_at_300dpi, 0, kFloatMax, "white_choke_amount_px_at_300dpi");
  in_range(job.white_choke_adaptive_min_width_dots, 1, 16, "white_choke_adaptive_min_width_dots");
  in_range(job.white_choke_adaptive_lightness_threshold, 0, 100, "white_choke_adaptive_lightness_threshold");
  in_range(job.total_ink_budget_pct, 0, 100, "total_ink_budget_pct");
  in_range(job.max_white_pct, 0, 100, "max_white_pct");
  in_range(job.min_white_pct, 0, 100, "min_white_pct");
}

// The version both documents read: 1 or 2.
std::int32_t decode_schema_version(Decoder& decoder);

}  // namespace dtf::job_session_detail

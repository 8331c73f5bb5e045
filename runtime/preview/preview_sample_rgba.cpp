#include "runtime/preview/preview_sample_rgba.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

namespace dtf::gui::runtime {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

constexpr Rgb kFallbackSpots[10] = {
    {255, 128, 0},   // orange
    {0, 225, 35},    // green
    {25, 60, 255},   // blue
    {255, 35, 35},   // red
    {255, 255, 0},   // yellow
    {0, 255, 255},   // cyan
    {255, 0, 255},   // magenta
    {115, 230, 255}, // light cyan
    {255, 120, 220}, // light magenta
    {145, 65, 255},  // purple
};
constexpr Rgb kGrey = {128, 128, 128};
constexpr Rgb kBlack = {0, 0, 0};

const dtf::ChannelInfo* first_with_role(const dtf::RasterSourceMeta& meta, dtf::ChannelRole role) {
  for (const dtf::ChannelInfo& channel : meta.channels) {
    if (channel.channel_role() == role) return &channel;
  }
  return nullptr;
}

void write_colour_sample(const dtf::RasterSourceMeta& meta, const std::uint8_t* sample, std::uint8_t* out) {
  const std::uint16_t c = meta.bytes_per_pixel;
  if (c >= 3) {
    out[0] = sample[0];
    out[1] = sample[1];
    out[2] = sample[2];
  } else if (c == 2) {
    // Grey-like pairs: the first byte carries the tone, the second the
    // green of a two-channel split.
    out[0] = sample[0];
    out[1] = sample[1];
    out[2] = sample[0];
  } else {
    out[0] = out[1] = out[2] = sample[0];
  }
  const dtf::ChannelInfo* alpha =
      first_with_role(meta, meta.has_alpha ? dtf::ChannelRole::alpha : dtf::ChannelRole::white);
  out[3] = (alpha == nullptr || alpha->index >= c) ? 255 : sample[alpha->index];
}

Rgb ink_colour(const dtf::ChannelInfo& channel, std::int32_t spot_ordinal) {
  switch (channel.channel_role()) {
    case dtf::ChannelRole::cyan: return {0, 255, 255};
    case dtf::ChannelRole::magenta: return {255, 0, 255};
    case dtf::ChannelRole::yellow: return {255, 255, 0};
    case dtf::ChannelRole::black: return kBlack;
    default: return runtime_preview_spot_color_for_channel(channel, spot_ordinal);
  }
}

void write_cmyk_sample(const dtf::RasterSourceMeta& meta, const std::uint8_t* sample, std::uint8_t* out) {
  const std::uint16_t c = meta.bytes_per_pixel;
  float rgb[3] = {255.0f, 255.0f, 255.0f};
  std::uint8_t ink_max = 0;
  std::int32_t next_spot = 0;
  for (const dtf::ChannelInfo& channel : meta.channels) {
    if (channel.index >= c) continue;
    const dtf::ChannelRole role = channel.channel_role();
    std::int32_t ordinal = 0;
    if (role == dtf::ChannelRole::spot) {
      ordinal = next_spot++;
    } else if (role != dtf::ChannelRole::cyan && role != dtf::ChannelRole::magenta &&
               role != dtf::ChannelRole::yellow && role != dtf::ChannelRole::black) {
      continue;
    }
    const std::uint8_t v = sample[channel.index];
    ink_max = std::max(ink_max, v);
    const Rgb ink = ink_colour(channel, ordinal);
    const float coverage = static_cast<float>(v) / 255.0f;
    for (int k = 0; k < 3; ++k) rgb[k] = std::fma(-(255.0f - static_cast<float>(ink[k])), coverage, rgb[k]);
  }
  for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>(std::clamp(std::lround(rgb[k]), 0L, 255L));

  const dtf::ChannelInfo* white = first_with_role(meta, dtf::ChannelRole::white);
  const bool inverted_white_tiff = meta.kind == static_cast<std::uint8_t>(dtf::SourceKind::tiff) && !meta.has_alpha &&
                                   c == 5 && white != nullptr && white->index == 4;
  if (ink_max > 0) {
    out[3] = 255;
  } else if (inverted_white_tiff) {
    // These files store white as coverage to remove, read inverted.
    out[3] = static_cast<std::uint8_t>(255 - sample[4]);
  } else if (white == nullptr || white->index >= c || sample[white->index] != 0) {
    out[3] = 255;
  } else {
    out[3] = 0;
  }
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

void runtime_write_sample_rgba(const dtf::RasterSourceMeta& meta, const std::uint8_t* sample, std::uint8_t* out) {
  if (sample == nullptr || out == nullptr || meta.bytes_per_pixel == 0) return;
  if (meta.is_cmyk) {
    write_cmyk_sample(meta, sample, out);
  } else {
    write_colour_sample(meta, sample, out);
  }
}

std::array<std::uint8_t, 3> runtime_preview_spot_color_for_channel(const dtf::ChannelInfo& channel,
                                                                   std::int32_t ordinal) {
  std::string name;
  for (const char ch : channel.name) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (std::isalnum(u)) name.push_back(static_cast<char>(std::tolower(u)));
  }
  struct Rule {
    std::string_view a;
    std::string_view b;
    std::string_view exact;
    Rgb colour;
  };
  // Order matters: "lightcyan" must win over "cyan", "green" over "blue".
  static const Rule kRules[] = {
      {"lightcyan", "ltcyan", "lc", kFallbackSpots[7]}, {"lightmagenta", "ltmagenta", "lm", kFallbackSpots[8]},
      {"orange", "", "o", kFallbackSpots[0]},          {"green", "", "g", kFallbackSpots[1]},
      {"blue", "", "b", kFallbackSpots[2]},            {"red", "", "r", kFallbackSpots[3]},
      {"cyan", "", "c", kFallbackSpots[5]},            {"magenta", "", "m", kFallbackSpots[6]},
      {"yellow", "", "y", kFallbackSpots[4]},          {"purple", "violet", "", kFallbackSpots[9]},
      {"gray", "grey", "", kGrey},                     {"black", "", "k", kBlack},
  };
  for (const Rule& rule : kRules) {
    if (contains(name, rule.a) || (!rule.b.empty() && contains(name, rule.b)) ||
        (!rule.exact.empty() && name == rule.exact)) {
      return rule.colour;
    }
  }
  if (ordinal >= 0 && ordinal < 10) return kFallbackSpots[ordinal];
  return kGrey;
}

}  // namespace dtf::gui::runtime

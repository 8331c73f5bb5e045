// The device-domain choke and the screening that uses it, over a table of
// generated artwork and every choke setting of the engine, checked against
// SHA-256 digests recorded from a reference run. Any change of a context
// plane, a row span, a label, a drop map or an observed density shows here;
// every case runs on several thread counts and strip splits, which must all
// give the digest of the table.

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/foundation/sha256.h"
#include "rip/engine/rip_engine.h"
#include "testing/rip/rip_test_support.h"

namespace dtf {
namespace {

using Context = RipEngine::DeviceDomainChokeContext;
using testing::TestMasks;

constexpr std::int32_t kColour = 0;
constexpr std::int32_t kMagenta = 1;
constexpr std::int32_t kWhite = 4;

enum class SceneKind { lines, shapes, noise };

// The source planes of one generated sheet, all of w x h bytes.
struct Scene {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::vector<std::uint8_t> occupancy;  // 0..255; 3 and more is colour
  std::vector<std::uint8_t> white;      // white density
  std::vector<std::uint8_t> explicit_white;
  std::vector<std::uint8_t> light;
  std::array<std::vector<std::uint8_t>, 4> cmyk;
};

std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Thin and wide white lines (1 to 9 source pixels, both ways), colour blocks
// beside and over them, a white field running off every edge of the plane.
void draw_lines(Scene& s, std::mt19937& rng) {
  const std::uint32_t w = s.w;
  const std::uint32_t h = s.h;
  auto at = [&](std::uint32_t x, std::uint32_t y) { return std::size_t{y} * w + x; };
  std::uint32_t x = 1;
  for (std::uint32_t width = 1; x + width < w && width <= 9; x += width + 3, ++width) {
    for (std::uint32_t y = 2; y < h - 2; ++y) {
      for (std::uint32_t k = x; k < x + width; ++k) s.white[at(k, y)] = 255;
    }
  }
  std::uint32_t y = 1;
  for (std::uint32_t width = 1; y + width < h && width <= 7; y += width + 4, ++width) {
    for (std::uint32_t k = w / 2; k < w; ++k) {
      for (std::uint32_t r = y; r < y + width; ++r) s.white[at(k, r)] = 200 + (k % 7) * 8;
    }
  }
  // Colour beside the thin lines and over part of the wide ones.
  for (std::uint32_t r = h / 3; r < h / 3 + 6 && r < h; ++r) {
    for (std::uint32_t k = 0; k < w; ++k) {
      s.occupancy[at(k, r)] = static_cast<std::uint8_t>(rng() % 4 == 0 ? 2 : 255);
      s.cmyk[k % 4][at(k, r)] = clamp_byte(static_cast<int>(k * 5));
    }
  }
  // A white field touching the right, top and bottom edges, colour inside.
  for (std::uint32_t r = 0; r < h; ++r) {
    for (std::uint32_t k = w - w / 5; k < w; ++k) {
      s.white[at(k, r)] = 255;
      if (r > h / 2 && k > w - w / 8) {
        s.occupancy[at(k, r)] = 255;
        s.cmyk[0][at(k, r)] = 30;
        s.cmyk[3][at(k, r)] = clamp_byte(static_cast<int>(r * 4));
      }
    }
  }
}

// Discs and rings with holes, colour gradients inside them, explicit white
// patches over colour and under none.
void draw_shapes(Scene& s, std::mt19937& rng) {
  const std::uint32_t w = s.w;
  const std::uint32_t h = s.h;
  struct Disc {
    int cx, cy, r_out, r_in;
  };
  const Disc discs[] = {{static_cast<int>(w / 4), static_cast<int>(h / 3), static_cast<int>(h / 4), 3},
                        {static_cast<int>(w * 3 / 4), static_cast<int>(h / 2), static_cast<int>(h / 3), static_cast<int>(h / 6)},
                        {0, static_cast<int>(h), static_cast<int>(h / 3), 0},
                        {static_cast<int>(w / 2), 0, 9, 4}};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t i = std::size_t{y} * w + x;
      for (const Disc& d : discs) {
        const int dx = static_cast<int>(x) - d.cx;
        const int dy = static_cast<int>(y) - d.cy;
        const int q = dx * dx + dy * dy;
        if (q >= d.r_out * d.r_out || q < d.r_in * d.r_in) continue;
        s.white[i] = 255;
        // Colour fills the inner part of each shape, as a gradient.
        if (q < (d.r_out - 2) * (d.r_out - 2)) {
          s.occupancy[i] = clamp_byte(static_cast<int>((x * 11 + y * 3) % 256));
          s.cmyk[0][i] = clamp_byte(static_cast<int>(x * 4));
          s.cmyk[1][i] = clamp_byte(static_cast<int>(y * 3));
          s.cmyk[2][i] = static_cast<std::uint8_t>(rng() & 0x3F);
          s.cmyk[3][i] = clamp_byte(static_cast<int>((x + y) % 5 == 0 ? 200 : 0));
        }
      }
    }
  }
  for (std::uint32_t y = h / 2; y < h / 2 + 5 && y < h; ++y) {
    for (std::uint32_t x = w / 8; x < w / 8 + 7 && x < w; ++x) s.explicit_white[std::size_t{y} * w + x] = 255;
    for (std::uint32_t x = w * 3 / 4 - 2; x < w * 3 / 4 + 2 && x < w; ++x) s.explicit_white[std::size_t{y} * w + x] = 255;
  }
}

// Speckled white and colour at partial densities, including the values
// around the colour threshold.
void draw_noise(Scene& s, std::mt19937& rng) {
  for (std::size_t i = 0; i < s.white.size(); ++i) {
    const std::uint32_t r = rng();
    s.white[i] = (r & 3) != 0 ? static_cast<std::uint8_t>(r >> 8) : 0;
    s.occupancy[i] = (r & 0x30) == 0 ? static_cast<std::uint8_t>((r >> 16) % 6) : ((r & 0x40) != 0 ? 255 : 0);
    for (int c = 0; c < 4; ++c) s.cmyk[c][i] = static_cast<std::uint8_t>(rng() % (c == 3 ? 60 : 256));
    if ((r >> 24) % 29 == 0) s.explicit_white[i] = 255;
  }
}

Scene make_scene(SceneKind kind, std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  Scene s;
  s.w = w;
  s.h = h;
  const std::size_t n = std::size_t{w} * h;
  s.occupancy.assign(n, 0);
  s.white.assign(n, 0);
  s.explicit_white.assign(n, 0);
  s.light.assign(n, 0);
  for (auto& p : s.cmyk) p.assign(n, 0);
  std::mt19937 rng(seed);
  switch (kind) {
    case SceneKind::lines: draw_lines(s, rng); break;
    case SceneKind::shapes: draw_shapes(s, rng); break;
    case SceneKind::noise: draw_noise(s, rng); break;
  }
  for (std::size_t i = 0; i < n; ++i) s.light[i] = (s.cmyk[3][i] < 40 && s.cmyk[0][i] < 100) ? 255 : 0;
  return s;
}

enum class Light { off, derived, mask, cmyk };

struct GoldenCase {
  const char* name;
  SceneKind scene;
  std::uint32_t src_w;
  std::uint32_t src_h;
  std::uint32_t src_dpi;
  std::uint32_t x_dpi;
  std::uint32_t y_dpi;
  float amount;
  RipWhiteChokeAlgorithm algorithm;
  ColorChokeStrategy strategy;
  std::uint32_t min_width_dots;
  Light light;
  bool explicit_white;
  const char* digest;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class Digest {
 public:
  template <typename T>
  void scalar(T v) {
    sha_.update(&v, sizeof v);
  }
  template <typename T, typename Alloc>
  void vec(const std::vector<T, Alloc>& v) {
    scalar<std::uint64_t>(v.size());
    if (!v.empty()) sha_.update(v.data(), v.size() * sizeof(T));
  }
  void text(const std::string& t) {
    scalar<std::uint64_t>(t.size());
    sha_.update(t);
  }
  void map(const DropMap& m) {
    scalar(m.width);
    scalar(m.height);
    vec(m.data);
  }
  void context(const Context& c) {
    scalar(c.width);
    scalar(c.height);
    scalar(c.radius_in);
    scalar(c.radius_px_x);
    scalar(c.radius_px_y);
    scalar(c.adaptive_white);
    scalar(c.hybrid_white);
    scalar(c.min_width_dots);
    scalar(c.protect_light);
    scalar(c.lightness_threshold);
    for (const std::int32_t v : {c.offset_min_dx, c.offset_max_dx, c.offset_min_dy, c.offset_max_dy}) scalar(v);
    for (const std::uint32_t v : {c.interior_x_begin, c.interior_x_end, c.interior_y_begin, c.interior_y_end}) scalar(v);
    scalar<std::uint64_t>(c.source_offsets.size());
    for (const auto& o : c.source_offsets) {
      scalar(o.dx);
      scalar(o.dy);
      scalar(o.linear_offset);
    }
    vec(c.color_occupancy);
    vec(c.explicit_white);
    vec(c.coverage);
    vec(c.adaptive_color_area);
    vec(c.color_reach);
    vec(c.color_reach_row_begin);
    vec(c.color_reach_row_end);
    vec(c.white_presence);
    vec(c.white_keep);
    vec(c.white_keep_row_begin);
    vec(c.white_keep_row_end);
    vec(c.light_protect);
    vec(c.nearest_color_index);
  }
  void debug(const RipEngine::ChokeDebugInfo& d) {
    scalar(d.width);
    scalar(d.height);
    scalar(d.device_domain_pre_threshold);
    text(d.pre_threshold_mode);
    vec(d.pre_threshold_density);
  }
  std::string finish() { return sha_.finish_hex(); }

 private:
  Sha256 sha_;
};

RipConfig case_config(const TestMasks& masks, const GoldenCase& gc, unsigned threads) {
  RipConfig c = masks.config(5, gc.src_dpi, gc.x_dpi, gc.y_dpi);
  c.linear_lut = get_linear_lut();
  c.linear_lut.push_back(testing::identity_curve());
  c.choke_enabled = true;
  c.choke_amount_px_300 = gc.amount;
  c.white_choke_algorithm = gc.algorithm;
  c.color_choke_strategy = gc.strategy;
  c.white_choke_min_width_dots = gc.min_width_dots;
  c.adaptive_lightness_enabled = gc.light != Light::off;
  c.adaptive_lightness_threshold = 60.0f;
  c.performance = testing::row_threads(threads);
  c.channel_inks = {OutputChannelAssignment::C, OutputChannelAssignment::M, OutputChannelAssignment::Y,
                    OutputChannelAssignment::K, OutputChannelAssignment::W};
  return c;
}

// Strip boundaries (source rows) of the splits every case runs: the whole
// sheet, two uneven strips, and four with a one-row strip among them.
std::vector<std::vector<std::uint32_t>> splits(std::uint32_t h) {
  return {{0, h}, {0, h / 2 + 1, h}, {0, 7, 8, h / 2 + 3, h}};
}

struct Engines {
  RipEngine smooth;
  RipEngine hard_colour;
  RipEngine hard_white;
};

RipConfig with_resampling(RipConfig c, ResamplingMode colour, ResamplingMode white) {
  c.color_resampling = colour;
  c.white_resampling = white;
  return c;
}

Context build_context(const RipEngine& e, const GoldenCase& gc, const Scene& s, std::uint32_t y0, std::uint32_t rows,
                      std::uint32_t total, bool own_image) {
  const std::size_t at = std::size_t{y0} * s.w;
  const std::uint8_t* occ = s.occupancy.data() + at;
  const std::uint8_t* ew = gc.explicit_white ? s.explicit_white.data() + at : nullptr;
  const std::uint8_t* wp = s.white.data() + at;
  const std::uint32_t first = own_image ? 0 : y0;
  const std::uint32_t image = own_image ? rows : total;
  if (gc.light == Light::cmyk) {
    const std::array<const std::uint8_t*, 4> planes = {s.cmyk[0].data() + at, s.cmyk[1].data() + at,
                                                       s.cmyk[2].data() + at, s.cmyk[3].data() + at};
    return e.build_device_domain_choke_context(occ, s.w, rows, first, image, ew, wp, planes);
  }
  const std::uint8_t* light = gc.light == Light::mask ? s.light.data() + at : nullptr;
  return e.build_device_domain_choke_context(occ, s.w, rows, first, image, ew, wp, light);
}

// Everything the choke of one case produces on one thread count, over every
// split, in one digest.
std::string run_case(const GoldenCase& gc, const TestMasks& masks, unsigned threads) {
  const Scene s = make_scene(gc.scene, gc.src_w, gc.src_h, 17 + gc.src_w);
  const RipConfig base = case_config(masks, gc, threads);
  const Engines engines{RipEngine(base, RipEngine::Stage::screened),
                        RipEngine(with_resampling(base, ResamplingMode::Hard, ResamplingMode::Smooth),
                                  RipEngine::Stage::screened),
                        RipEngine(with_resampling(base, ResamplingMode::Smooth, ResamplingMode::Hard),
                                  RipEngine::Stage::screened)};
  Digest digest;
  const std::uint32_t h = s.h;
  for (const auto& bounds : splits(h)) {
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
      const std::uint32_t y0 = bounds[k];
      const std::uint32_t rows = bounds[k + 1] - y0;
      const std::size_t at = std::size_t{y0} * s.w;
      const std::uint8_t* occ = s.occupancy.data() + at;
      const Context ctx = build_context(engines.smooth, gc, s, y0, rows, h, false);
      digest.context(ctx);
      // The colour planes are the CMYK planes; the white channel screens the
      // white plane.
      const std::uint8_t* colour = s.cmyk[0].data() + at;
      const std::uint8_t* magenta = s.cmyk[1].data() + at;
      const std::uint8_t* white = s.white.data() + at;
      for (const RipEngine* e : {&engines.smooth, &engines.hard_colour, &engines.hard_white}) {
        digest.map(e->process_strip(colour, s.w, rows, y0, h, kColour, occ, nullptr, &ctx));
        digest.map(e->process_strip(white, s.w, rows, y0, h, kWhite, occ, nullptr, &ctx));
        RipEngine::ChokeDebugInfo debug;
        digest.map(e->process_strip(magenta, s.w, rows, y0, h, kMagenta, occ, &debug, &ctx));
        digest.debug(debug);
        digest.map(e->process_strip(white, s.w, rows, y0, h, kWhite, occ, &debug, &ctx));
        digest.debug(debug);
        const RipEngine::MaskPhase phase{5, -3};
        digest.map(e->process_strip_with_mask_phase(colour, s.w, rows, y0, h, phase, kColour, occ, nullptr, &ctx));
        digest.map(e->process_strip_with_mask_phase(white, s.w, rows, y0, h, phase, kWhite, occ, nullptr, &ctx));
        // Without a context the screening builds its own from the occupancy.
        digest.map(e->process_strip(colour, s.w, rows, y0, h, kColour, occ, nullptr, nullptr));
      }
      // The strip as an image of its own, as the driver may pass it.
      const Context own = build_context(engines.smooth, gc, s, y0, rows, h, true);
      digest.context(own);
      digest.map(engines.smooth.process_strip(colour, s.w, rows, 0, rows, kColour, occ, nullptr, &own));
      digest.map(engines.smooth.process_strip(white, s.w, rows, 0, rows, kWhite, occ, nullptr, &own));
    }
  }

  // Whole-plane screening of the sheet.
  const Context whole = build_context(engines.smooth, gc, s, 0, h, h, false);
  for (const RipEngine* e : {&engines.smooth, &engines.hard_colour, &engines.hard_white}) {
    RipEngine::ChokeDebugInfo debug;
    digest.map(e->process(s.cmyk[0].data(), s.w, h, kColour, s.occupancy.data(), &debug, &whole));
    digest.debug(debug);
    digest.map(e->process(s.white.data(), s.w, h, kWhite, s.occupancy.data(), &debug, &whole));
    digest.debug(debug);
  }

  // The continuous stage chokes whole device planes of floats; it needs the
  // source grid to be the device grid.
  if (gc.src_dpi == gc.x_dpi && gc.src_dpi == gc.y_dpi) {
    const RipEngine continuous(base, RipEngine::Stage::continuous);
    const Context ctx = build_context(continuous, gc, s, 0, h, h, false);
    for (const std::int32_t channel : {kColour, kMagenta, kWhite}) {
      const std::uint8_t* plane = channel == kWhite ? s.white.data() : s.cmyk[static_cast<std::size_t>(channel)].data();
      digest.vec(continuous.prepare_continuous_strip(plane, s.w, h, 0, h, channel, s.occupancy.data(), &ctx));
    }
  }
  return digest.finish();
}

using A = RipWhiteChokeAlgorithm;
using S = ColorChokeStrategy;
constexpr SceneKind kLines = SceneKind::lines;
constexpr SceneKind kShapes = SceneKind::shapes;
constexpr SceneKind kNoise = SceneKind::noise;

// clang-format off
const GoldenCase kCases[] = {
  // name, scene, source size, source and device dpi, amount, white algorithm, colour strategy,
  // minimum width, light protection, explicit white; then the digest
  {"ProductionLines720x1800",          kLines,  61,  40, 300, 720, 1800, 1.0f, A::production, S::production,        3, Light::off,     false,
   "ed9c23aec83053083e09316ab57d6b3d3f9a57a28dfb2c1b52608af1f24269c6"},
  {"ProductionShapes720x1800",         kShapes, 61,  40, 300, 720, 1800, 2.4f, A::production, S::production,        3, Light::off,     true,
   "75e2ca42f67faf89599b16a8078e8148f3e7870bbe4a6c685e47e260c21c6170"},
  {"ProductionNoise600",               kNoise,  53,  37, 300, 600,  600, 3.0f, A::production, S::production,        3, Light::off,     true,
   "3dac3f01ddcce0465fda72864dc850782597fa352859bd4eb6f988ca59d8f61d"},
  {"ProductionEqualGrid",              kShapes, 47,  45, 300, 300,  300, 2.4f, A::production, S::production,        3, Light::off,     true,
   "085f1af032e1428d97fb042533d78661c1cf2f8b3e1b210b56e5187f71df6d74"},
  {"ProductionEqualGridNoise",         kNoise,  33,  29, 300, 300,  300, 3.0f, A::production, S::production,        3, Light::off,     false,
   "621646a0d1c62b365f8042020cade935af620c2a42526fa86b8a88b35b48ff22"},
  {"ProductionBelowOnePixel",          kShapes, 41,  30, 300, 108,  300, 2.5f, A::production, S::production,        3, Light::off,     false,
   "ddfc10537a530e115a6b0065ced8b20b7e62c7e8b8eb96c6e2663684b297bfdf"},
  {"ProductionNoChoke",                kLines,  41,  30, 300, 600,  600, 0.0f, A::production, S::production,        3, Light::off,     false,
   "0779757de2a7e0ec0c99dbee0cd5355942ded99277c335cebe2a2cc005586929"},
  {"ProductionDownsampled",            kNoise,  67,  44, 600, 300,  450, 2.0f, A::production, S::production,        3, Light::off,     true,
   "df286bb100aa7526a6f018c481d25a0433f65e0d70715e3783a64b154dd84a28"},
  {"ProductionAsymmetric",             kShapes, 45,  36, 300, 750,  300, 1.2f, A::production, S::production,        3, Light::off,     false,
   "b0e455af6a02c33db86adfd32c856acb3111428f9b9161af38ea334186b12164"},
  {"BaselineStrategy",                 kShapes, 45,  36, 300, 720, 1800, 2.0f, A::production, S::baseline,          3, Light::off,     true,
   "39e267fbde211295fe84a4b6b6cc3c14d2f203eb47dcad4ad393c677c794d647"},
  {"LegacyStrategy",                   kLines,  45,  36, 300, 720, 1800, 2.0f, A::production, S::legacy_same_grid_distance_mask, 3, Light::off, false,
   "44dad70364632d25e3061a6aaf86c326111c02941cf76105f0613e96984aaa6d"},
  {"AdaptiveLines720x1800",            kLines,  61,  40, 300, 720, 1800, 1.0f, A::adaptive,   S::production,        3, Light::off,     false,
   "f3febeb1f3da5fe3241a5f07850abb1394a34bf0372bed74355f4b0dded24055"},
  {"AdaptiveLinesProtected",           kLines,  61,  40, 300, 720, 1800, 2.0f, A::adaptive,   S::production,        3, Light::derived, true,
   "ad55cddc926f62b0b39c6d068141862ad09ba731c115afed8482e0b101b1a7cd"},
  {"AdaptiveShapesLightMask",          kShapes, 61,  40, 300, 720, 1800, 1.5f, A::adaptive,   S::production,        4, Light::mask,    true,
   "3bffabf6b41f586c22049ece4c27bc2c112b45c9ed20c1148612608f4e113ca6"},
  {"AdaptiveShapesCmyk",               kShapes, 61,  40, 300, 600,  600, 2.0f, A::adaptive,   S::baseline,          1, Light::cmyk,    true,
   "cb94280a5d6e596c34606affccf79683968fb80d3f09e50cae3667de46a77ca2"},
  {"AdaptiveNoise",                    kNoise,  53,  37, 300, 600,  600, 2.0f, A::adaptive,   S::production,        3, Light::off,     true,
   "93a399e7198e70b56d0626ef59a62169441a096b82c69045e28bd9cf5f6cd9a2"},
  {"AdaptiveBands",                    kLines,  71, 130, 300, 600,  600, 1.0f, A::adaptive,   S::production,        3, Light::off,     false,
   "d8372e78eece17a5a61bf6d47d1ef5546adbd794838b55a8b5d8c7f918dab5f7"},
  {"AdaptiveBandsShapes",              kShapes, 73, 125, 300, 600,  600, 1.0f, A::adaptive,   S::production,        2, Light::derived, true,
   "fe15c76f2663bfc8726e6d64743e5e0769ac29390b12fa1bb9b2ffd7dddc2f7f"},
  {"AdaptiveEqualGrid",                kLines,  57,  51, 300, 300,  300, 3.0f, A::adaptive,   S::production,        3, Light::off,     true,
   "1cd4607754b730940e049b5dd08f4bfaf9789c2ee2ee19b9031507019f81b438"},
  {"AdaptiveEqualGridWide",            kShapes, 57,  51, 300, 300,  300, 6.0f, A::adaptive,   S::production,        5, Light::cmyk,    false,
   "46f714679198aa44c8d606a1e32cd29d6cf031720869362d874a5ebe3e74013b"},
  {"AdaptiveNoChoke",                  kShapes, 41,  30, 300, 720, 1800, 0.0f, A::adaptive,   S::production,        3, Light::mask,    true,
   "bf42f5f604b2a3cb98da28c2113becba2d62ad51d4a266340b71b43daea25ab9"},
  {"AdaptiveAsymmetric",               kLines,  45,  36, 300, 750,  300, 1.2f, A::adaptive,   S::production,        3, Light::off,     false,
   "0f694af335f63fe0edaa1dcd33bd28ca79303afcfba0552459af457c6f101465"},
  {"HybridLines720x1800",              kLines,  61,  40, 300, 720, 1800, 1.0f, A::hybrid,     S::production,        3, Light::off,     false,
   "c46f4f537517858e9a0b59cebe957bf281c4361b4b3f0be8ea3b72c3003c424a"},
  {"HybridShapesProtected",            kShapes, 61,  40, 300, 720, 1800, 2.4f, A::hybrid,     S::production,        3, Light::derived, true,
   "7fe5a726d25853fd6dc083204a75634954ecc3122ef4a74c24b01ddf027a7d3a"},
  {"HybridNoiseCmyk",                  kNoise,  53,  37, 300, 600,  600, 2.0f, A::hybrid,     S::production,        3, Light::cmyk,    true,
   "a29b933cd1ce94ebcadc60cceb95ae95bac91082f599a7fc2e4e861d7494beb4"},
  {"HybridEqualGrid",                  kShapes, 47,  45, 300, 300,  300, 3.0f, A::hybrid,     S::production,        3, Light::mask,    false,
   "78fb4a47ddba2aeedbb288d1df8e5068c98e505d27909fe6cee551c4a381877e"},
  {"HybridEqualGridLines",             kLines,  57,  51, 300, 300,  300, 2.0f, A::hybrid,     S::baseline,          3, Light::off,     true,
   "1cabbb70c6c1052abbcbca8cf7f6019b33288eeabc7a572d6f8fa9b80fa001ee"},
  {"HybridNoChoke",                    kLines,  41,  30, 300, 600,  600, 0.0f, A::hybrid,     S::production,        3, Light::off,     false,
   "2344c02abd7937f47788272d702f19d78d2370dfe296529dea0d56dd86a3e0e1"},
  {"HybridWideRuns",                   kLines, 131,  33, 300, 600,  600, 1.0f, A::hybrid,     S::production,        3, Light::off,     false,
   "d743c50de87545f2a0265f3960f76f60dff1436479421c72c4bc812dfcdb8b09"},
  {"ProductionPrintScale",             kShapes, 160, 90, 300, 720, 1800, 1.0f, A::production, S::production,        3, Light::off,     true,
   "44b9492484b8f02efdd367beca48981d74231d0ecd42407f45799a653c66e730"},
  {"AdaptivePrintScale",               kShapes, 160, 90, 300, 720, 1800, 1.0f, A::adaptive,   S::production,        3, Light::derived, true,
   "158fbbacae6e4df0cdbd668c15de3f36047732b72a111bcc82e9621c6bb46eb7"},
  {"AdaptivePrintScaleLines",          kLines,  160, 90, 300, 720, 1800, 1.0f, A::adaptive,   S::production,        3, Light::off,     false,
   "8846c22507c50ac8362c3eb70a75d4f7889eda44d3d988b14c36a11774cc916d"},
  {"HybridPrintScale",                 kShapes, 160, 90, 300, 720, 1800, 1.0f, A::hybrid,     S::production,        3, Light::derived, true,
   "e29340c121e6b19319f41f8cb05d7f40376d51e4d6f45e6b0a4853fe45e689e3"},
};
// clang-format on

class DeviceChokeGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(DeviceChokeGolden, SameBytesOnEveryThreadCountAndSplit) {
  const GoldenCase& gc = GetParam();
  const TestMasks masks(32, 24);
  for (const unsigned threads : {1u, 3u, 7u}) {
    const std::string actual = run_case(gc, masks, threads);
    EXPECT_EQ(actual, gc.digest) << "golden " << gc.name << " " << actual << " on " << threads << " threads";
  }
}

// The everyday run keeps one case of each white choke algorithm, each with
// the choke at work; the rest of the table is instantiated as Slow, which
// gives it the "slow" test label.
bool everyday_case(const GoldenCase& gc) {
  const std::string name = gc.name;
  return name == "ProductionEqualGrid" || name == "AdaptiveEqualGrid" || name == "HybridEqualGrid";
}

std::vector<GoldenCase> cases(bool everyday) {
  std::vector<GoldenCase> out;
  for (const GoldenCase& gc : kCases) {
    if (everyday_case(gc) == everyday) out.push_back(gc);
  }
  return out;
}

std::string case_name(const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Table, DeviceChokeGolden, ::testing::ValuesIn(cases(true)), case_name);
INSTANTIATE_TEST_SUITE_P(Slow, DeviceChokeGolden, ::testing::ValuesIn(cases(false)), case_name);

}  // namespace
}  // namespace dtf

#include "rip/compositor/white_underbase.h"

#include <gtest/gtest.h>

namespace dtf {
namespace {

StripBuffer strip_of(std::uint32_t w, std::vector<OutputChannelAssignment> a, std::size_t planes) {
  StripBuffer s;
  s.width = w;
  s.height = 1;
  s.assignments = std::move(a);
  s.plane_count = static_cast<std::uint32_t>(planes);
  s.allocate();
  return s;
}

StripBuffer cmykw(std::uint32_t w) {
  using A = OutputChannelAssignment;
  return strip_of(w, {A::C, A::M, A::Y, A::K, A::W}, 5);
}

WhiteUnderbaseOptions limit(float budget, float max_white, float min_white) {
  WhiteUnderbaseOptions o;
  o.mode = WhiteGenerationMode::Auto;
  o.ink_limit_enabled = true;
  o.total_ink_budget_pct = budget;
  o.max_white_pct = max_white;
  o.min_white_pct = min_white;
  return o;
}

TEST(WhiteUnderbase, InkLimitTable) {
  struct Case {
    const char* name;
    WhiteUnderbaseOptions options;
    std::array<std::uint8_t, 4> cmyk;
    std::uint8_t white_in;
    bool explicit_white;
    std::uint8_t white_out;
  };
  const Case cases[] = {
      {"no colour, max 80", limit(60, 80, 50), {0, 0, 0, 0}, 255, false, 204},
      {"full density", limit(60, 100, 50), {255, 255, 255, 255}, 255, false, 128},
      {"full density, white 200", limit(60, 100, 50), {255, 255, 255, 255}, 200, false, 100},
      {"one plane is within the budget", limit(60, 100, 50), {255, 0, 0, 0}, 255, false, 255},
      {"minimum above maximum keeps the maximum", limit(60, 80, 90), {255, 255, 255, 255}, 255, false, 204},
      {"budget 100 acts as 99.999", limit(100, 100, 50), {255, 255, 255, 255}, 255, false, 128},
      {"explicit white is never thinned", limit(0, 100, 0), {255, 255, 255, 255}, 230, true, 230},
      {"unoccupied pixel loses its white", limit(60, 100, 50), {2, 0, 0, 0}, 0, false, 0},
  };
  for (const Case& c : cases) {
    StripBuffer s = cmykw(1);
    for (int p = 0; p < 4; ++p) s.planes[static_cast<std::size_t>(p)][0] = c.cmyk[static_cast<std::size_t>(p)];
    s.planes[4][0] = c.white_in;
    s.explicit_white[0] = c.explicit_white ? 255 : 0;
    synthesize_white_underbase_strip(s, 300, c.options);
    EXPECT_EQ(s.planes[4][0], c.white_out) << c.name;
    EXPECT_EQ(s.white_before_adjust, std::vector<std::uint8_t>{c.white_in}) << c.name;
  }
}

TEST(WhiteUnderbase, ModesWithoutAdjustmentsAndStripsWithoutWhiteAreLeftAlone) {
  for (auto mode : {WhiteGenerationMode::SpotOnly, WhiteGenerationMode::None}) {
    StripBuffer s = cmykw(1);
    s.planes[0][0] = 255;
    s.planes[4][0] = 255;
    WhiteUnderbaseOptions o = limit(0, 10, 0);
    o.mode = mode;
    o.choke_enabled = true;
    o.choke_amount_px_at_300dpi = 2;
    o.color_choke_strategy = ColorChokeStrategy::baseline;
    synthesize_white_underbase_strip(s, 300, o);
    EXPECT_EQ(s.planes[4][0], 255);
    EXPECT_TRUE(s.white_before_adjust.empty());
  }
  StripBuffer four = strip_of(1, {}, 4);
  four.planes[0][0] = 255;
  synthesize_white_underbase_strip(four, 300, limit(0, 10, 0));
  EXPECT_TRUE(four.white_before_adjust.empty());
  StripBuffer unassigned = strip_of(1, {}, 5);
  unassigned.planes[4][0] = 255;
  synthesize_white_underbase_strip(unassigned, 300, limit(60, 80, 50));
  EXPECT_EQ(unassigned.planes[4][0], 204) << "plane 4 is white when there are no assignments";
}

TEST(WhiteUnderbase, ChokeRunsAfterTheLimitOnColourPlanesOnly) {
  StripBuffer s = cmykw(3);
  s.planes[1][0] = 100;
  s.planes[4] = {255, 255, 255};
  WhiteUnderbaseOptions o;
  o.mode = WhiteGenerationMode::Alpha;
  o.choke_enabled = true;
  o.choke_amount_px_at_300dpi = 1;
  o.color_choke_strategy = ColorChokeStrategy::baseline;
  synthesize_white_underbase_strip(s, 300, o);
  EXPECT_EQ(s.planes[1], (std::vector<std::uint8_t>{100, 100, 0}));
  EXPECT_EQ(s.planes[4], (std::vector<std::uint8_t>{255, 255, 255}));
  WhiteUnderbaseDebugPlanes debug;
  o.choke_enabled = false;
  synthesize_white_underbase_strip(s, 300, o, &debug);
  EXPECT_EQ(debug.color_max, (std::vector<std::uint8_t>{100, 100, 0}));
  EXPECT_TRUE(debug.color_sum_pct.empty());
  EXPECT_EQ(debug.occupancy, (std::vector<std::uint8_t>{255, 255, 255}));
}

TEST(WhiteUnderbase, JobOptionsNeverChokeInTheCompositor) {
  JobSettings job;
  job.white_generation_mode = WhiteGenerationMode::Alpha;
  job.white_choke_enabled = true;
  job.white_choke_amount_px_at_300dpi = NAN;
  job.white_ink_limit_enabled = true;
  job.total_ink_budget_pct = 140;
  job.max_white_pct = 70;
  job.min_white_pct = 90;
  const WhiteUnderbaseOptions o = make_white_underbase_options(job);
  EXPECT_TRUE(o.choke_enabled);
  EXPECT_EQ(o.choke_amount_px_at_300dpi, 0.0f);
  EXPECT_EQ(o.color_choke_strategy, ColorChokeStrategy::production);
  EXPECT_EQ(o.total_ink_budget_pct, 100.0f);
  EXPECT_EQ(o.min_white_pct, 70.0f);
  job.white_generation_mode = WhiteGenerationMode::SpotOnly;
  EXPECT_FALSE(make_white_underbase_options(job).ink_limit_enabled);
}

}  // namespace
}  // namespace dtf

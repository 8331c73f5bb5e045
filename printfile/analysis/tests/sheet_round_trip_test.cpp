// A sheet ripped by the sheet RIP and written as a board print file, then
// analysed: the drop counts per slot agree with the RIP's own record of the
// drop maps it handed the writer (the stage-hash probe's per-channel byte
// and drop counts), and per level with an independent reader of the file.
// The same drop levels encoded as a Tavik PRN analyse to the same counts.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "imaging/sources/image_meta_probe.h"
#include "printfile/analysis/print_file_conversion_analysis.h"
#include "rip/driver/stream_rip.h"
#include "testing/fixtures/tavik_prn_fixtures.h"
#include "testing/rip/sheet_rip_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using A = OutputChannelAssignment;
using testing::TempDir;

std::array<std::uint64_t, 4> level_counts(const DropMap& map) {
  std::array<std::uint64_t, 4> counts{};
  for (std::uint8_t v : map.data) ++counts[v & 3];
  return counts;
}

std::array<std::uint64_t, 4> counts_of(const PrintFileDotStats& s) { return {s.zero_dots, s.s_dots, s.m_dots, s.l_dots}; }

TEST(SheetRoundTrip, AnalysisMatchesTheRipsDropMapsForBoardFileAndTavikPrn) {
  TempDir art;
  TempDir out;
  ImageMetaProbe::clear_cache();
  Sheet sheet;
  for (int i = 0; i < 2; ++i) {
    const std::string logo = (art / ("logo" + std::to_string(i) + ".png")).string();
    testing::write_logo_png(logo, 150, 150, 300.0f, static_cast<std::uint32_t>(i + 1));
    sheet.items.push_back(testing::placed(logo, 0.6f * static_cast<float>(i), 0.1f * static_cast<float>(i), 0.5f, 0.5f));
  }
  sheet.used_length = 0.6f;

  JobSettings job = testing::fast_job();
  job.sheet_placement_mode = SheetPlacementMode::AlignRight;
  StreamRipConfig config = make_default_stream_rip_config(job);
  config.src_dpi = 300;
  config.sheet_width_in = 1.2f;
  config.strip_h_px = 64;
  config.repeated_artwork_reuse = false;
  const std::string print_file = (out / "sheet.prt").string();
  const std::string probe_path = (out / "stages.json").string();
  {
    testing::ScopedEnv probe("KELMORIN_STAGE_HASH_JSON", probe_path.c_str());
    StreamRip rip(config);
    rip.rip_nesting(sheet, print_file, rip.config, testing::quiet_settings());
  }
  const nlohmann::json stages = nlohmann::json::parse(testing::read_file(probe_path))["stages"];
  const nlohmann::json& handed = stages.at(1);  // the drop maps as the writer received them
  ASSERT_EQ(handed["name"], "final_channel_planes_before_prt_writer");

  const PrintFileConversionAnalysis board = analyze_print_file_dots(print_file, {});
  ASSERT_EQ(board.error, "");
  ASSERT_TRUE(board.dots_analyzed);
  const std::vector<A> map = normalize_output_channel_map(job.device, job.output_channel_map);
  const testing::DecodedPrintFile decoded = testing::decode_print_file(print_file);
  ASSERT_EQ(board.slots.size(), decoded.slots.size());

  // The sheet RIP feeds drop map s to slot s; Off slots stay empty.
  std::uint64_t inked_total = 0;
  for (const PrintFileDotStats& s : board.slots) {
    const std::uint64_t inked = s.s_dots + s.m_dots + s.l_dots;
    inked_total += inked;
    EXPECT_EQ(counts_of(s), level_counts(decoded.slots[s.slot])) << s.name;
    if (s.slot < map.size() && map[s.slot] != A::Off && s.slot < 5) {
      EXPECT_EQ(s.total_pixels, handed["channel_bytes"][s.slot].get<std::uint64_t>()) << s.name;
      EXPECT_EQ(inked, handed["channel_nonzero_bytes"][s.slot].get<std::uint64_t>()) << s.name;
    } else {
      EXPECT_EQ(inked, 0u) << s.name;
    }
  }
  EXPECT_GT(inked_total, 0u);

  // The same levels as a Tavik PRN, planes in C M Y K W order.
  testing::TavikPlanes planes(board.width, board.height);
  const A inks[5] = {A::C, A::M, A::Y, A::K, A::W};
  std::array<std::uint32_t, 5> slot_of{};
  for (int p = 0; p < 5; ++p) {
    const auto found = std::find(map.begin(), map.end(), inks[p]);
    ASSERT_NE(found, map.end());
    slot_of[p] = static_cast<std::uint32_t>(found - map.begin());
    planes.levels[p].assign(decoded.slots[slot_of[p]].data.begin(), decoded.slots[slot_of[p]].data.end());
  }
  const std::string prn = (out / "sheet.prn").string();
  testing::write_file(prn, testing::encode_tavik_prn(planes, testing::TavikEncodeOptions{.band_rows = 48}));
  const PrintFileConversionAnalysis tavik = analyze_print_file_dots(prn, {});
  ASSERT_EQ(tavik.error, "");
  ASSERT_EQ(tavik.slots.size(), 5u);
  for (int p = 0; p < 5; ++p) {
    EXPECT_EQ(counts_of(tavik.slots[p]), counts_of(board.slots[slot_of[p]])) << tavik.slots[p].name;
    EXPECT_EQ(tavik.slots[p].s_dots + tavik.slots[p].m_dots + tavik.slots[p].l_dots,
              handed["channel_nonzero_bytes"][slot_of[p]].get<std::uint64_t>())
        << tavik.slots[p].name;
  }
}

}  // namespace
}  // namespace dtf

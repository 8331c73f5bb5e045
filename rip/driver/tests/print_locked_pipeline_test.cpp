#include <gtest/gtest.h>

#include "core/concurrency/thread_pool.h"
#include "imaging/formats/png/png_io.h"
#include "rip/compositor/strip_compositor.h"
#include "rip/driver/print_locked_pipeline.h"
#include "rip/driver/tests/driver_test_support.h"
#include "testing/rip/rip_test_support.h"
#include "testing/rip/sheet_rip_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::TempDir;
using testing::text_of_thrown;

// What a pipeline borrows: a sheet on 2 x 1 in film, its compositor at
// 300 dpi, a C M Y K W engine screening at 720 x 600 dpi with small test
// masks, and the print-locked plan. Tests fill `sheet_` and call use_sheet.
class PrintLockedSheet : public ::testing::Test {
 protected:
  void use_sheet() {
    sheet_.used_length = 1.0f;
    CompositorConfig cc;
    cc.source_dpi = 300;
    cc.strip_height = 64;
    cc.channels = 5;
    cc.sheet_width_in = 2.0f;
    cc.sheet_height_in = 1.0f;
    cc.source_choke_strategy = ColorChokeStrategy::production;
    compositor_ = std::make_unique<StripCompositor>(cc);
    compositor_->set_sheet(sheet_);

    RipConfig rc = masks_.config(5, 300, 720, 600);
    rc.linear_lut.assign(5, testing::identity_curve());
    rc.channel_inks = {OutputChannelAssignment::C, OutputChannelAssignment::M, OutputChannelAssignment::Y,
                       OutputChannelAssignment::K, OutputChannelAssignment::W};
    engine_ = std::make_unique<RipEngine>(rc, RipEngine::Stage::screened);

    FinalDropMapPlanningRequest request;
    request.screening_phase_policy = ScreeningPhasePolicy::PrintLocked;
    request.final_dropmap_reuse = RipPerformanceSwitch::enabled;
    request.print_locked_available = true;
    request.work_scale = 300;
    request.channel_count = 5;
    request.render_context_token = "test-context";
    plan_ = resolve_final_dropmap_execution_plan(sheet_, request);
  }

  PrintLockedDropMapPipelineConfig config() const {
    PrintLockedDropMapPipelineConfig c;
    c.source_dpi = 300;
    c.device_x_dpi = 720;
    c.device_y_dpi = 600;
    c.block_source_rows = 32;
    c.halo_source_rows = 2;
    c.sheet_device_width = 1440;
    c.sheet_device_height = compositor_->image_h_px() * 2;
    c.channels = engine_->config().channel_inks;
    c.color_occupancy = true;
    return c;
  }

  TempDir art_;
  testing::TestMasks masks_;
  Sheet sheet_;
  std::unique_ptr<StripCompositor> compositor_;
  std::unique_ptr<RipEngine> engine_;
  FinalDropMapExecutionPlan plan_;
};

// Three copies of one logo and one other logo.
class PrintLockedPipeline : public PrintLockedSheet {
 protected:
  void SetUp() override {
    const std::string logo = (art_.path() / "logo.png").string();
    const std::string other = (art_.path() / "other.png").string();
    testing::write_logo_png(logo, 90, 90, 300.0f, 1);
    testing::write_logo_png(other, 90, 90, 300.0f, 2);
    sheet_.items = {testing::placed(logo, 0.0f, 0.0f, 0.3f, 0.3f), testing::placed(logo, 0.5f, 0.2f, 0.3f, 0.3f),
                    testing::placed(other, 1.0f, 0.1f, 0.3f, 0.3f), testing::placed(logo, 1.5f, 0.6f, 0.3f, 0.3f)};
    use_sheet();
  }

  // Every strip of the sheet, 100 device rows at a time, stacked.
  std::vector<DropMap> render_all(PrintLockedDropMapPipeline& pipeline) const {
    pipeline.prepare();
    const std::uint32_t height = pipeline.config().sheet_device_height;
    std::vector<DropMap> sheet(5);
    for (DropMap& map : sheet) {
      map.width = 1440;
      map.height = height;
      map.allocate();
    }
    for (std::uint32_t y = 0; y < height; y += 100) {
      const std::uint32_t rows = std::min(100u, height - y);
      const std::vector<DropMap> strip = pipeline.render_sheet_strip(y, rows);
      for (std::size_t c = 0; c < 5; ++c) std::copy(strip[c].data.begin(), strip[c].data.end(), sheet[c].row(y));
    }
    return sheet;
  }

  TempDir spool_;
};

TEST_F(PrintLockedPipeline, EveryWayOfKeepingGroupsPrintsTheSame) {
  PrintLockedDropMapPipelineConfig plain = config();
  PrintLockedDropMapPipeline reference(plain, sheet_, plan_, *compositor_, *engine_);
  const std::vector<DropMap> expected = render_all(reference);
  EXPECT_EQ(reference.stats().reference_block_builds, 4u * 3u);  // four placements of three blocks
  std::uint64_t inked = 0;
  for (const DropMap& map : expected) inked += std::count_if(map.data.begin(), map.data.end(), [](auto v) { return v; });
  EXPECT_GT(inked, 1000u);

  const std::uint64_t bundle = estimate_final_dropmap_bundle_memory_bytes(216, 180, 5);
  const struct {
    const char* name;
    bool automatic;
    std::uint64_t budget;
    std::uint64_t canonical, packed, spooled;
  } rows[] = {
      {"automatic budget", true, 0, 1, 0, 0},
      {"fixed budget for the bundle", false, bundle, 1, 0, 0},
      {"packed spool in memory", false, bundle - 1, 1, 1, 0},
      {"spool on disk", false, 1, 1, 0, 1},
  };
  ThreadPool pool(3, ThreadPoolWorkerPriority::background);
  for (const auto& row : rows) {
    for (ThreadPool* channel_pool : {static_cast<ThreadPool*>(nullptr), &pool}) {
      PrintLockedDropMapPipelineConfig c = config();
      c.reuse_enabled = true;
      c.automatic_cache_budget = row.automatic;
      c.cache_budget_bytes = row.budget;
      c.spool_directory = spool_.path().string();
      c.channel_pool = channel_pool;
      PrintLockedDropMapPipeline pipeline(c, sheet_, plan_, *compositor_, *engine_);
      const std::vector<DropMap> maps = render_all(pipeline);
      for (std::size_t ch = 0; ch < 5; ++ch) EXPECT_TRUE(maps[ch].data == expected[ch].data) << row.name << " " << ch;
      const PrintLockedDropMapPipelineStats s = pipeline.stats();
      EXPECT_EQ(s.canonical_group_builds, row.canonical) << row.name;
      EXPECT_EQ(s.packed_memory_group_builds, row.packed) << row.name;
      EXPECT_EQ(s.spooled_group_builds, row.spooled) << row.name;
      EXPECT_EQ(s.reused_placements, 2u) << row.name;
      EXPECT_EQ(s.reused_images, 2u) << row.name;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(spool_.path()));  // spool files have no name
}

TEST_F(PrintLockedPipeline, NoBudgetSelectsNothing) {
  PrintLockedDropMapPipelineConfig c = config();
  c.reuse_enabled = true;  // a fixed budget of 0 and no automatic budget
  PrintLockedDropMapPipeline pipeline(c, sheet_, plan_, *compositor_, *engine_);
  render_all(pipeline);
  EXPECT_EQ(pipeline.stats().canonical_group_builds, 0u);
  EXPECT_EQ(pipeline.stats().cache_demand_bytes, 0u);
}

TEST_F(PrintLockedPipeline, CallOrderIsEnforced) {
  PrintLockedDropMapPipeline pipeline(config(), sheet_, plan_, *compositor_, *engine_);
  EXPECT_EQ(text_of_thrown<std::logic_error>([&] { pipeline.render_sheet_strip(0, 10); }),
            "PrintLockedDropMapPipeline: render requested before prepare");
  pipeline.prepare();
  EXPECT_EQ(text_of_thrown<std::logic_error>([&] { pipeline.prepare(); }),
            "PrintLockedDropMapPipeline: prepare called more than once");
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { pipeline.render_sheet_strip(100, 100); }),
            "PrintLockedDropMapPipeline: output strips must be contiguous and ordered");
  pipeline.render_sheet_strip(0, 100);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { pipeline.render_sheet_strip(0, 100); }),
            "PrintLockedDropMapPipeline: output strips must be contiguous and ordered");
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { pipeline.render_sheet_strip(100, 0); }),
            "PrintLockedDropMapPipeline: invalid output strip geometry");
}

TEST_F(PrintLockedPipeline, PlanChecks) {
  FinalDropMapExecutionPlan broken = plan_;
  broken.placements[1].placement_index = 0;
  PrintLockedDropMapPipeline out_of_order(config(), sheet_, broken, *compositor_, *engine_);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { out_of_order.prepare(); }),
            "PrintLockedDropMapPipeline: invalid placement plan");
  broken.placements.pop_back();
  PrintLockedDropMapPipeline short_plan(config(), sheet_, broken, *compositor_, *engine_);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { short_plan.prepare(); }),
            "PrintLockedDropMapPipeline: planner/item count mismatch");
  PrintLockedDropMapPipelineConfig incomplete = config();
  incomplete.channels.clear();
  PrintLockedDropMapPipeline empty(incomplete, sheet_, plan_, *compositor_, *engine_);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { empty.prepare(); }),
            "PrintLockedDropMapPipeline: incomplete runtime configuration");

  // Ink outside the sheet is refused; padding outside it is not.
  sheet_.items[3].x_in = 1.9f;
  compositor_->set_sheet(sheet_);
  FinalDropMapPlanningRequest request;
  request.print_locked_available = true;
  request.screening_phase_policy = ScreeningPhasePolicy::PrintLocked;
  request.render_context_token = "t";
  const FinalDropMapExecutionPlan plan = resolve_final_dropmap_execution_plan(sheet_, request);
  PrintLockedDropMapPipeline clipped(config(), sheet_, plan, *compositor_, *engine_);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { clipped.prepare(); }),
            "PrintLockedDropMapPipeline: artwork or annotation is clipped by sheet bounds");
}

TEST_F(PrintLockedPipeline, RuntimePlanGeometry) {
  PrintLockedDropMapPipeline pipeline(config(), sheet_, plan_, *compositor_, *engine_);
  pipeline.prepare();
  const auto& runtimes = pipeline.runtimes();
  ASSERT_EQ(runtimes.size(), 4u);
  EXPECT_FALSE(pipeline.has_device_overlaps());
  EXPECT_EQ(runtimes[1].device_x, 360);  // 0.5 in at 720 dpi
  EXPECT_EQ(runtimes[1].device_y, 120);  // 0.2 in at 600 dpi
  EXPECT_EQ(runtimes[1].device_width, 216u);
  EXPECT_EQ(runtimes[1].device_height, 180u);
  EXPECT_EQ(runtimes[1].group_leader, 0u);
  EXPECT_EQ(runtimes[3].group_size, 3u);
  EXPECT_EQ(runtimes[2].group_size, 1u);
  EXPECT_EQ(runtimes[1].mask_phase.x_offset, runtimes[0].mask_phase.x_offset);
  EXPECT_NE(runtimes[2].mask_phase.x_offset, runtimes[0].mask_phase.x_offset);
  ASSERT_EQ(runtimes[0].blocks.size(), 3u);  // 90 rows in blocks of 32
  EXPECT_EQ(runtimes[0].blocks[2].device_row + runtimes[0].blocks[2].device_rows, 180u);
}

// Placements of one 60 x 60 px image at 300 dpi whose only ink is the
// square of columns and rows 20 to 39; the rest is transparent, so
// placements can overlap while their ink keeps a chosen distance.
class PrintLockedOverlap : public PrintLockedSheet {
 protected:
  static constexpr std::uint32_t kImagePx = 60;
  static constexpr std::uint32_t kInkBegin = 20;
  static constexpr std::uint32_t kInkEnd = 40;

  void SetUp() override {
    square_ = (art_.path() / "square.png").string();
    std::vector<std::uint8_t> rgba(std::size_t{kImagePx} * kImagePx * 4, 0);
    for (std::uint32_t y = kInkBegin; y < kInkEnd; ++y) {
      for (std::uint32_t x = kInkBegin; x < kInkEnd; ++x) {
        std::uint8_t* px = rgba.data() + (std::size_t{y} * kImagePx + x) * 4;
        px[0] = 200;
        px[1] = 40;
        px[3] = 255;
      }
    }
    ASSERT_TRUE(write_png_wic(square_, kImagePx, kImagePx, 300.0f, rgba));
  }

  // Prepares a pipeline for squares whose top-left corners sit at the given
  // source pixels, with the given padding around every local grid.
  std::unique_ptr<PrintLockedDropMapPipeline> prepared(
      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& corners, std::uint32_t pad) {
    sheet_.items.clear();
    for (const auto& [x, y] : corners) {
      sheet_.items.push_back(testing::placed(square_, static_cast<float>(x) / 300.0f, static_cast<float>(y) / 300.0f,
                                             kImagePx / 300.0f, kImagePx / 300.0f));
    }
    use_sheet();
    PrintLockedDropMapPipelineConfig c = config();
    c.local_pad_px = pad;
    auto pipeline = std::make_unique<PrintLockedDropMapPipeline>(c, sheet_, plan_, *compositor_, *engine_);
    pipeline->prepare();
    return pipeline;
  }

  std::string square_;
};

TEST_F(PrintLockedOverlap, InkCloserThanTheToleranceIsScreenedAsOneBlock) {
  // The pipeline's tolerance v = 2 x pad + 4: a gap of v - 1 empty source
  // pixels between two placements' ink joins them, a gap of v does not,
  // across columns and across rows alike.
  const struct {
    const char* name;
    std::uint32_t pad;
    bool across_rows;
    std::uint32_t gap;
    bool joined;
  } rows[] = {
      {"no pad, 3 empty columns", 0, false, 3, true},
      {"no pad, 4 empty columns", 0, false, 4, false},
      {"pad 3, 9 empty columns", 3, false, 9, true},
      {"pad 3, 10 empty columns", 3, false, 10, false},
      {"pad 3, 9 empty rows", 3, true, 9, true},
      {"pad 3, 10 empty rows", 3, true, 10, false},
      {"pad 3, 30 empty columns", 3, false, 30, false},
  };
  for (const auto& row : rows) {
    // The second square starts where its ink leaves `gap` empty pixels
    // after the first one's; the local grids overlap either way.
    const std::uint32_t offset = kInkEnd - kInkBegin + row.gap;
    const std::pair<std::uint32_t, std::uint32_t> second = row.across_rows ? std::pair{40u, 40u + offset}
                                                                           : std::pair{40u + offset, 40u};
    const auto pipeline = prepared({{40, 40}, second}, row.pad);
    const auto& runtimes = pipeline->runtimes();
    ASSERT_EQ(runtimes.size(), 2u) << row.name;
    EXPECT_TRUE(pipeline->has_device_overlaps()) << row.name;
    EXPECT_EQ(pipeline->stats().overlap_groups, row.joined ? 1u : 0u) << row.name;
    EXPECT_EQ(runtimes[1].absorbed, row.joined) << row.name;
    const std::vector<std::uint64_t> members = row.joined ? std::vector<std::uint64_t>{0, 1} : std::vector<std::uint64_t>{};
    EXPECT_EQ(runtimes[0].connected_members, members) << row.name;
    if (row.joined) {
      // One grid over both squares, padding included.
      EXPECT_EQ(runtimes[0].source_x, 40 - static_cast<std::int64_t>(row.pad)) << row.name;
      EXPECT_EQ(runtimes[0].local_width, kImagePx + 2 * row.pad + (row.across_rows ? 0 : offset)) << row.name;
      EXPECT_EQ(runtimes[0].local_height, kImagePx + 2 * row.pad + (row.across_rows ? offset : 0)) << row.name;
    }
  }
}

TEST_F(PrintLockedOverlap, OverlappingPlacementsChainIntoOneBlockAndDistantInkStaysApart) {
  // A, B and C each 9 empty columns after the last (v = 10 with pad 3):
  // A and C are joined through B although their own ink is 38 pixels
  // apart. D overlaps C's grid but its ink starts 30 columns after C's.
  const std::uint32_t step = kInkEnd - kInkBegin + 9;
  const std::uint32_t d = 40 + 2 * step + (kInkEnd - kInkBegin) + 30;
  const auto pipeline = prepared({{40, 40}, {40 + step, 40}, {40 + 2 * step, 40}, {d, 40}}, 3);
  const auto& runtimes = pipeline->runtimes();
  ASSERT_EQ(runtimes.size(), 4u);
  EXPECT_TRUE(pipeline->has_device_overlaps());
  EXPECT_EQ(runtimes[0].connected_members, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_FALSE(runtimes[0].absorbed);
  EXPECT_TRUE(runtimes[1].absorbed);
  EXPECT_TRUE(runtimes[2].absorbed);
  EXPECT_FALSE(runtimes[3].absorbed);
  EXPECT_TRUE(runtimes[3].connected_members.empty());
  EXPECT_EQ(runtimes[0].local_width, 2 * step + kImagePx + 6);
  EXPECT_EQ(pipeline->stats().overlap_groups, 1u);
  EXPECT_EQ(pipeline->stats().grouped_sources, 3u);
  EXPECT_EQ(runtimes[0].render_key.rfind("connected-source-v1|", 0), 0u);
}

}  // namespace
}  // namespace dtf

#include <gtest/gtest.h>

#include "core/foundation/thread_pool.h"
#include "core/tests/test_support.h"
#include "rip/compositor/strip_compositor.h"
#include "rip/driver/print_locked_pipeline.h"
#include "rip/tests/driver_test_support.h"
#include "rip/tests/rip_test_support.h"
#include "rip/tests/sheet_rip_test_support.h"

namespace dtf {
namespace {

using testing::TempDir;
using testing::text_of_thrown;

// Three copies of one logo and one other logo on a 2 x 1 in sheet,
// composed at 300 dpi and screened at 720 x 600 dpi with small test masks.
class PrintLockedPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string logo = (art_.path() / "logo.png").string();
    const std::string other = (art_.path() / "other.png").string();
    testing::write_logo_png(logo, 90, 90, 300.0f, 1);
    testing::write_logo_png(other, 90, 90, 300.0f, 2);
    sheet_.items = {testing::placed(logo, 0.0f, 0.0f, 0.3f, 0.3f), testing::placed(logo, 0.5f, 0.2f, 0.3f, 0.3f),
                    testing::placed(other, 1.0f, 0.1f, 0.3f, 0.3f), testing::placed(logo, 1.5f, 0.6f, 0.3f, 0.3f)};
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

  TempDir art_;
  TempDir spool_;
  testing::TestMasks masks_;
  Sheet sheet_;
  std::unique_ptr<StripCompositor> compositor_;
  std::unique_ptr<RipEngine> engine_;
  FinalDropMapExecutionPlan plan_;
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

}  // namespace
}  // namespace dtf

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "rip/board_file/hoson_writer.h"
#include "rip/compositor/strip_compositor.h"
#include "rip/driver/channel_screening_stage.h"
#include "rip/driver/rip_performance_stats.h"
#include "rip/driver/stream_rip.h"
#include "rip/driver/strip_preparation.h"
#include "rip/driver/strip_write_stage.h"
#include "rip/driver/tests/driver_test_support.h"
#include "testing/rip/sheet_rip_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::text_of_thrown;

TEST(OrderedFutureBatch, CollectsInIndexOrderAndReportsTheLowestFailure) {
  std::vector<std::size_t> order;
  run_ordered_future_batch(
      4, [](std::size_t i) { return std::async(std::launch::async, [i] { return i * 10; }); },
      [&](std::size_t i, std::size_t v) {
        EXPECT_EQ(v, i * 10);
        order.push_back(i);
      });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));

  // Task 2 fails at once, task 1 later: the batch reports task 1, and only
  // after task 3 has ended too.
  std::atomic<bool> last_done{false};
  const std::string text = text_of_thrown<std::runtime_error>([&] {
    run_ordered_future_batch(
        4,
        [&](std::size_t i) {
          return std::async(std::launch::async, [&, i]() -> int {
            if (i == 1) {
              std::this_thread::sleep_for(std::chrono::milliseconds(30));
              throw std::runtime_error("one");
            }
            if (i == 2) throw std::runtime_error("two");
            if (i == 3) {
              std::this_thread::sleep_for(std::chrono::milliseconds(60));
              last_done = true;
            }
            return 0;
          });
        },
        [](std::size_t, int) {});
  });
  EXPECT_EQ(text, "one");
  EXPECT_TRUE(last_done);
}

TEST(DropMapCrop, KeepsTheStripRowsInPlace) {
  DropMap map;
  map.width = 2;
  map.height = 4;
  map.allocate();
  for (std::uint32_t y = 0; y < 4; ++y) map.row(y)[0] = map.row(y)[1] = static_cast<std::uint8_t>(y);
  crop_drop_map_rows(map, 1, 2);
  EXPECT_EQ(map.height, 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(map.data.begin(), map.data.end()), (std::vector<std::uint8_t>{1, 1, 2, 2}));
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { crop_drop_map_rows(map, 1, 2); }),
            "StreamRip: invalid DropMap crop rows");
  map.data.resize(2);
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { crop_drop_map_rows(map, 0, 2); }),
            "StreamRip: DropMap crop storage is incomplete");
}

class StripPreparation : public ::testing::Test {
 protected:
  void SetUp() override {
    CompositorConfig cc;
    cc.source_dpi = 300;
    cc.channels = 5;
    cc.sheet_width_in = 0.1f;
    cc.sheet_height_in = 1.0f;  // 300 rows, nothing drawn
    compositor_ = std::make_unique<StripCompositor>(cc);
    compositor_->set_sheet(Sheet{});
    c_.rip = &rip_;
    c_.compositor = compositor_.get();
    c_.strip_height = 128;
    c_.total_rows = 300;
    c_.source_dpi = 300;
    c_.device_y_dpi = 600;
    c_.halo_rows = 5;
    c_.width = 30;
    c_.strip_count = 3;
    c_.assignments = {OutputChannelAssignment::C, OutputChannelAssignment::M, OutputChannelAssignment::Y,
                      OutputChannelAssignment::K, OutputChannelAssignment::W};
  }
  StreamRip rip_;
  std::unique_ptr<StripCompositor> compositor_;
  StreamingStripContext c_;
};

TEST_F(StripPreparation, HaloWindowsAndDeviceRows) {
  const PreparedStreamingStrip first = prepare_streaming_strip(c_, 0);
  EXPECT_EQ(first.process_y0, 0u);
  EXPECT_EQ(first.process_h, 133u);
  EXPECT_EQ(first.top_halo_device_rows, 0);
  EXPECT_EQ(first.device_rows, 256);
  EXPECT_TRUE(first.has_halo);
  EXPECT_EQ(first.strip.height, 133u);

  const PreparedStreamingStrip last = prepare_streaming_strip(c_, 2);
  EXPECT_EQ(last.strip_y, 256u);
  EXPECT_EQ(last.strip_h, 44u);  // the remainder
  EXPECT_EQ(last.process_y0, 251u);
  EXPECT_EQ(last.process_h, 49u);  // the lower halo is clipped at the sheet's end
  EXPECT_EQ(last.device_y, 512);
  EXPECT_EQ(last.top_halo_device_rows, 10);
  EXPECT_EQ(last.device_rows, 88);

  c_.halo_rows = 0;
  EXPECT_FALSE(prepare_streaming_strip(c_, 1).has_halo);
  c_.halo_rows = 1000;
  c_.strip_height = 300;
  c_.strip_count = 1;
  EXPECT_EQ(prepare_streaming_strip(c_, 0).process_h, 300u);
}

TEST_F(StripPreparation, CheckpointReportsOrCancels) {
  std::vector<ProgressInfo> reports;
  rip_.progress = [&](const ProgressInfo& p) { reports.push_back(p); };
  streaming_strip_checkpoint(c_, 2);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Streaming strip 3/3");
  EXPECT_FLOAT_EQ(reports[0].percent, 2.0f / 3.0f * 95.0f);
  rip_.cancel_requested = [] { return true; };
  testing::LogCapture log;
  EXPECT_EQ(text_of_thrown<RipCancelledError>([&] { streaming_strip_checkpoint(c_, 0); }), "RIP cancelled");
  EXPECT_TRUE(log.has("StreamRip: cancelled."));
}

TEST(RunCallbacks, ProgressRecordsAndCancellationTexts) {
  StreamRip rip;
  std::vector<ProgressInfo> reports;
  rip.progress = [&](const ProgressInfo& p) { reports.push_back(p); };
  const SheetRunCallbacks callbacks(rip);
  callbacks.report_save_progress(5, 0);
  callbacks.report_save_progress(3000000000u, 4000000000u);
  callbacks.report_tavik_prn_progress(1, 4);
  callbacks.forward_status_text("AI upscaling 1");
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].percent, 0.0f);
  EXPECT_EQ(reports[1].current, 2147483647);
  EXPECT_EQ(reports[1].total, 2147483647);
  EXPECT_FLOAT_EQ(reports[1].percent, 75.0f);
  EXPECT_EQ(reports[1].message, "Saving file");
  EXPECT_FLOAT_EQ(reports[2].percent, 25.0f);
  EXPECT_EQ(reports[2].message, "Generating Tavik PRN");
  EXPECT_EQ(reports[3].message, "AI upscaling 1");
  EXPECT_FALSE(callbacks.check_export_cancel());
  rip.cancel_requested = [] { return true; };
  EXPECT_EQ(text_of_thrown<RipCancelledError>([&] { callbacks.check_export_cancel(); }), "File export cancelled");
  EXPECT_EQ(text_of_thrown<RipCancelledError>([&] { callbacks.check_tavik_cancel(); }), "Tavik RIP cancelled");
  EXPECT_EQ(text_of_thrown<RipCancelledError>([&] { callbacks.check_rip_cancel(); }), "RIP cancelled");
}

TEST(StripWriteStage, AFailedWriteCountsNoRowsButItsTime) {
  HosonWriter writer;
  StreamRipPerfStats stats;
  stats.enabled = true;
  StripWriteTargets targets;
  targets.writer = &writer;
  targets.stats = &stats;
  StreamingStripResult result;
  result.drop_maps.resize(5);
  for (DropMap& map : result.drop_maps) {
    map.width = 4;
    map.height = 2;
    map.allocate();
  }
  result.channel_rip_ns = {1, 2, 3, 4, 5};
  EXPECT_THROW(write_streaming_strip_result(result, targets), std::exception);  // no stream is open
  EXPECT_EQ(targets.rows_written, 0);
  EXPECT_EQ(stats.strip_count, 1u);
  EXPECT_EQ(stats.rip_channel_ns, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_GT(stats.writer_ns, 0u);
}

TEST(RipPerformanceStats, SwitchesAndNumberForms) {
  for (const char* on : {"1", "TRUE", "On", "yes"}) {
    testing::ScopedEnv env("KELMORIN_PROFILE", on);
    EXPECT_TRUE(stream_rip_profile_enabled_from_env()) << on;
  }
  for (const char* off : {"2", "enabled", ""}) {
    testing::ScopedEnv env("KELMORIN_PROFILE", off);
    EXPECT_FALSE(stream_rip_profile_enabled_from_env()) << off;
  }
  EXPECT_EQ(format_ms(0.0004), "0.000");
  EXPECT_EQ(format_ms(1234.5678), "1234.568");

  StreamRipPerfStats s;
  s.total_ns = 1234567800;
  s.rip_channel_ns.assign(6, 1000000);
  s.final_dropmap.reused_placements = 19;
  const std::string line = stream_rip_profile_log_line(s, "/o/a.prt");
  EXPECT_EQ(line.rfind("StreamRip profile: path=full_buffer parallel_channels=false overlap_strips=false "
                       "source_strip_height_px=0 rip_pipeline=LegacyFullSheet final_dropmap_resolved=LegacyFullSheet "
                       "final_dropmap_planner_ran=false final_dropmap_forced_legacy=false "
                       "final_dropmap_reason=screening_phase_legacy final_dropmap_planner_ms=0.000 "
                       "final_dropmap_unique_keys=0",
                       0),
            0u)
      << line;
  EXPECT_NE(line.find(" output=\"/o/a.prt\" src_px=0x0"), std::string::npos);
  EXPECT_NE(line.find(" total_ms=1234.568 "), std::string::npos);
  EXPECT_NE(line.find(" rip_ch5_ms=1.000 writer_ms="), std::string::npos);
  EXPECT_NE(line.find(" final_dropmap_reused_placements=19 "), std::string::npos);

  const std::string json = stream_rip_profile_json_line(s, "/o/\"a\".prt");
  EXPECT_EQ(json.back(), '\n');
  EXPECT_EQ(json.rfind("{\"schema_version\":2,\"kind\":\"stream_rip_profile\",\"output_path\":\"/o/\\\"a\\\".prt\"", 0),
            0u);
  EXPECT_NE(json.find("\"total_ms\":1234.57,"), std::string::npos);
  EXPECT_NE(json.find("\"rip_ch5_ms\":1,\"writer_ms\":0"), std::string::npos);
  EXPECT_NE(json.find("\"final_dropmap_unique_render_keys\":0"), std::string::npos);
  EXPECT_NE(json.find("\"writer_file_ms\":0}"), std::string::npos);
}

TEST(RipPerformanceStats, UnwritableProfileFileOnlyWarns) {
  testing::TempDir dir;
  const std::string path = (dir / "missing" / "p.jsonl").string();
  testing::ScopedEnv env("KELMORIN_PROFILE_JSONL", path.c_str());
  testing::LogCapture log;
  emit_stream_rip_profile(StreamRipPerfStats{}, "/o/a.prt");
  EXPECT_TRUE(log.has("StreamRip profile: cannot open for KELMORIN_PROFILE_JSONL path: " + path));
}

}  // namespace
}  // namespace dtf

#include "runtime/preview/file_preview_queue.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/workspace/perf_telemetry.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/tests/workspace_test_support.h"
#include "testing/runtime/generated_artwork.h"

namespace dtf::gui::runtime {
namespace {

using test::make_row;

std::vector<std::string> queued(const ProductQtRuntimeService& service) {
  std::vector<std::string> ids;
  for (const auto& request : service.workspace.file_preview_tasks.requests) ids.push_back(request.row_id);
  return ids;
}

std::string telemetry_text() {
  std::ifstream in(runtime_perf_telemetry_path());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct QueueFixture : ::testing::Test {
  QueueFixture() {
    h.s().workspace.rows.reserve(64);
    for (const char* id : {"p", "q", "x", "y", "z"}) h.s().workspace.rows.push_back(make_row(id, "file"));
  }
  const dtf::qtui::PreparationRow& row(const std::string& id) { return *find_preparation_row_const(h.s(), id); }
  test::WorkspaceHarness h;
};

TEST(FilePreviewLimit, FollowsTheMachine) {
  EXPECT_EQ(runtime_file_preview_concurrency_limit(0), 2u);
  EXPECT_EQ(runtime_file_preview_concurrency_limit(4), 2u);
  EXPECT_EQ(runtime_file_preview_concurrency_limit(8), 3u);
  EXPECT_EQ(runtime_file_preview_concurrency_limit(16), 4u);
}

TEST_F(QueueFixture, OneRequestPerRowAndOnlyForFileRows) {
  enqueue_runtime_file_preview_request(h.s(), row("p"), false, false);
  enqueue_runtime_file_preview_request(h.s(), row("p"), true, false);  // a thumbnail behind a queued probe: dropped
  EXPECT_EQ(queued(h.s()), std::vector<std::string>{"p"});
  EXPECT_TRUE(h.s().workspace.file_preview_tasks.metadata_pending("p"));

  dtf::qtui::PreparationRow nest = make_row("nest:9", "nest");
  schedule_runtime_file_preview_load(h.s(), nest, false);
  dtf::qtui::PreparationRow pathless = make_row("file:9", "file");
  pathless.subtitle.clear();
  schedule_runtime_file_preview_load(h.s(), pathless, false);
  EXPECT_EQ(queued(h.s()).size(), 1u);
}

TEST_F(QueueFixture, PriorityRowsStandInFrontInArrivalOrder) {
  h.s().workspace.file_preview_priority_ids = {"p", "q"};
  for (const char* id : {"p", "x", "y"}) enqueue_runtime_file_preview_request(h.s(), row(id), false, false);
  enqueue_runtime_file_preview_request(h.s(), row("q"), false, false);
  enqueue_runtime_file_preview_request(h.s(), row("z"), false, false);
  EXPECT_EQ(queued(h.s()), (std::vector<std::string>{"p", "q", "x", "y", "z"}));

  set_runtime_file_preview_priority_for_row(h.s(), &row("y"));
  EXPECT_EQ(queued(h.s()), (std::vector<std::string>{"y", "p", "q", "x", "z"}));
  set_runtime_file_preview_priority_for_row(h.s(), nullptr);
  EXPECT_TRUE(h.s().workspace.file_preview_priority_ids.empty());
}

TEST_F(QueueFixture, ASelectedNestBringsItsFilesForward) {
  h.s().workspace.rows.push_back(make_row("nest:1", "nest"));
  h.s().workspace.rows.push_back(make_row("nestfile:1:file:2", "nest_file", "nest:1"));
  h.s().workspace.rows.push_back(make_row("nestfile:1:file:3", "nest_file", "nest:1"));
  for (int i = 0; i < 30; ++i) {
    h.s().workspace.rows.push_back(make_row("file:" + std::to_string(100 + i), "file"));
  }
  for (std::size_t i = 0; i < h.s().workspace.rows.size(); ++i) {
    if (h.s().workspace.rows[i].kind != "nest") enqueue_runtime_file_preview_request(h.s(), h.s().workspace.rows[i], false, false);
  }
  set_runtime_file_preview_priority_for_row(h.s(), find_preparation_row_const(h.s(), "nest:1"));
  const std::vector<std::string> order = queued(h.s());
  EXPECT_EQ(order[0], "nestfile:1:file:2");
  EXPECT_EQ(order[1], "nestfile:1:file:3");
  EXPECT_EQ(order[2], "p");
  // A deep queue is worth a telemetry line.
  EXPECT_NE(telemetry_text().find("event=preview_queue_depth pending=25 active=0 kind=metadata"), std::string::npos);
}

TEST_F(QueueFixture, DrainKeepsToTheLimitAndSkipsRemovedRows) {
  h.s().workspace.file_preview_tasks.hardware_threads = 8;
  for (const char* id : {"p", "q", "x", "y", "z"}) enqueue_runtime_file_preview_request(h.s(), row(id), false, false);
  h.s().workspace.rows.erase(h.s().workspace.rows.begin());  // "p" goes before its turn
  drain_runtime_file_preview_queue(h.s());
  EXPECT_EQ(h.s().workspace.file_preview_tasks.tasks.size(), 3u);
  EXPECT_EQ(queued(h.s()), std::vector<std::string>{"z"});
  EXPECT_TRUE(runtime_file_preview_work_pending_for_row(h.s(), "q"));
  enqueue_runtime_file_preview_request(h.s(), row("q"), true, false);  // its task is not collected yet
  EXPECT_EQ(queued(h.s()), std::vector<std::string>{"z"});
  // The sources do not exist: the probes finish with invalid metadata.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (runtime_file_preview_work_active(h.s()) && std::chrono::steady_clock::now() < deadline) {
    poll_runtime_file_previews(h.s());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(runtime_file_preview_work_active(h.s()));
  ASSERT_NE(h.s().workspace.file_previews.metadata("z"), nullptr);
  EXPECT_FALSE(h.s().workspace.file_previews.metadata("z")->valid);
}

TEST_F(QueueFixture, AThumbnailTaskOnlyCountsAsWork) {
  h.s().workspace.file_preview_tasks.requests.push_back({"p", "/art/p.png", 0, true, {}});
  EXPECT_FALSE(h.s().workspace.file_preview_tasks.metadata_pending("p"));
  EXPECT_TRUE(h.s().workspace.file_preview_tasks.work_pending("p"));
}

TEST(FilePreviewQueue, ProbedRowsGetTheirSizeAndStopAsking) {
  test::WorkspaceHarness h;
  const testing::GeneratedArtwork art = testing::write_generated_artwork(h.homes.root() / "art");
  dtf::qtui::PreparationRow row = make_row("file:1", "file");
  row.subtitle = row.thumbnail_path = art.png8.string();
  row.size_text = "Loading...";
  h.s().workspace.rows.push_back(row);
  schedule_runtime_file_preview_load(h.s(), h.s().workspace.rows.back(), true);
  bool metadata_changed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (runtime_file_preview_work_active(h.s()) && std::chrono::steady_clock::now() < deadline) {
    metadata_changed = poll_runtime_file_previews(h.s()) || metadata_changed;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(metadata_changed);
  const dtf::qtui::PreparationRow& done = h.s().workspace.rows.back();
  EXPECT_EQ(done.size_text, "0.133 x 0.080 in");  // 40 x 24 visible pixels at 300 dpi (Auto Crop)
  EXPECT_TRUE(done.crop_margin_detected);
  EXPECT_EQ(done.dpi_text, "300+");
  // The thumbnail decoder is not part of this build: one try, no retries.
  EXPECT_FALSE(runtime_file_preview_work_active(h.s()));
}

}  // namespace
}  // namespace dtf::gui::runtime

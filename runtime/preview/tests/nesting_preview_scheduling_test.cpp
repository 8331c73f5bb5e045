// Which row the preview shows, the nesting preview task session, and
// scheduling: a newer choice cancels the running build and only the latest
// build for the row still shown is applied.
#include "runtime/preview/nesting_preview_scheduling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "runtime/preview/preview_polls.h"
#include "runtime/preview/tests/preview_test_support.h"

namespace dtf::gui::runtime {
namespace {

using test::PreviewHarness;
using Clock = std::chrono::steady_clock;

dtf::qtui::PreparationRow& add_row(PreviewHarness& h, const std::string& id, const std::string& kind,
                                   const std::string& parent = {}, std::int32_t quantity = 1) {
  return h.add_row(id, kind, parent, quantity);
}

void select(ProductQtRuntimeService& s, std::set<std::string> ids, std::string nest = {}, std::string nest_file = {}) {
  s.state.selection.replace_preparation(std::move(ids), std::move(nest), std::move(nest_file), false);
}

TEST(PreviewSelection, WhichRowIsShown) {
  PreviewHarness h;
  add_row(h, "file:1", "file");
  add_row(h, "file:2", "file");
  add_row(h, "nest:9", "nest");
  add_row(h, "file:3", "nest_file", "nest:9");
  ProductQtRuntimeService& s = *h.service;
  struct Case {
    std::set<std::string> ids;
    std::string nest, nest_file, shown;
  } cases[] = {
      {{"file:2", "file:1"}, "", "", "file:1"},
      {{"file:1", "nest:9"}, "", "", "nest:9"},
      {{"file:1"}, "nest:9", "file:gone", "nest:9"},
      {{"file:1"}, "nest:9", "file:3", "file:3"},
      {{"file:gone"}, "", "", ""},
  };
  for (const Case& c : cases) {
    select(s, c.ids, c.nest, c.nest_file);
    const dtf::qtui::PreparationRow* row = selected_preview_preparation_row(s);
    EXPECT_EQ(row ? row->id : std::string(), c.shown);
  }
  EXPECT_TRUE(row_uses_async_nesting_preview(s, h.row("nest:9")));
  EXPECT_FALSE(row_uses_async_nesting_preview(s, h.row("file:3")));
  EXPECT_FALSE(row_uses_async_nesting_preview(s, h.row("file:1")));
  s.workspace.rows[0].quantity = 3;
  EXPECT_TRUE(row_uses_async_nesting_preview(s, h.row("file:1")));
  s.state.selection.single_copy_edit_id = "file:1";
  EXPECT_FALSE(row_uses_async_nesting_preview(s, h.row("file:1")));
}

TEST(NestingPreviewTaskSession, OneBuildAtATimeWithCancelAndSources) {
  ProductGuiNestingPreviewTaskSession session;
  std::atomic<bool> release{false};
  std::atomic<bool> saw_cancel{false};
  const auto function = [&](ProductGuiNestingPreviewTaskRequest request) {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (request.build_request.preview_request.cancel()) saw_cancel = true;
    ProductGuiNestingPreviewCompletion completion;
    completion.generation = request.generation;
    completion.row_id = request.build_request.row_id;
    completion.build_result.ok = true;
    completion.build_result.cancelled = saw_cancel.load();
    return completion;
  };
  session.cancel();  // empty: nothing happens
  ProductGuiNestingPreviewTaskRequest request;
  request.generation = 4;
  request.build_request.row_id = "nest:1";
  request.build_request.preview_request.sources.resize(2);
  request.build_request.preview_request.sources[0].id = "file:1";
  request.build_request.preview_request.sources[1].id = "file:2";
  auto own_flag = std::make_shared<std::atomic<bool>>(false);
  request.cancel_flag = own_flag;
  ASSERT_TRUE(session.start(request, function));
  EXPECT_TRUE(session.in_progress());
  EXPECT_FALSE(session.start(request, function));
  EXPECT_TRUE(session.contains_source("nest:1"));
  EXPECT_TRUE(session.contains_source("file:2"));
  EXPECT_FALSE(session.poll().has_value());
  own_flag->store(true);  // the caller's share of the flag reaches the build
  release = true;
  std::optional<ProductGuiNestingPreviewTaskSession::CompletedTask> done;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!done && Clock::now() < deadline) done = session.poll();
  ASSERT_TRUE(done.has_value());
  EXPECT_TRUE(done->build_result.cancelled);
  EXPECT_EQ(done->generation, 4u);
  EXPECT_EQ(done->requested_sources, 2u);
  EXPECT_NE(done->requested_at, Clock::time_point{});
  EXPECT_FALSE(session.contains_source("file:2"));

  // Throwing builds become failed completions with their log line.
  ASSERT_TRUE(session.start({}, [](ProductGuiNestingPreviewTaskRequest) -> ProductGuiNestingPreviewCompletion { throw 7; }));
  done.reset();
  while (!done && Clock::now() < deadline) done = session.poll();
  ASSERT_TRUE(done.has_value());
  EXPECT_FALSE(done->build_result.ok);
  EXPECT_EQ(done->build_result.error, "Nesting preview calculation failed unexpectedly.");
  EXPECT_EQ(done->build_result.log_lines, std::vector<std::string>{"[ERROR] Nesting preview calculation failed unexpectedly."});
}

// A slow builder: each build takes a while and stops early when cancelled.
struct SlowBuilder {
  std::mutex mutex;
  std::vector<std::string> started;
  RuntimeNestingPreviewBuilder function() {
    return [this](ProductGuiNestingPreviewBuildRequest request) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        started.push_back(request.row_id);
      }
      dtf::gui::QtNestingPreviewBuildResult result;
      for (int i = 0; i < 200; ++i) {
        if (request.preview_request.cancel && request.preview_request.cancel()) {
          result.cancelled = true;
          return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      dtf::qtui::PreviewSheet sheet;
      sheet.id = "sheet-of-" + request.row_id;
      result.sheets.push_back(sheet);
      result.ok = true;
      return result;
    };
  }
};

void pump_until(ProductQtRuntimeService& s, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!done() && Clock::now() < deadline) {
    poll_runtime_nesting_preview(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(NestingPreviewScheduling, TheLatestSelectionWinsAndStaleBuildsAreDropped) {
  PreviewHarness h;
  add_row(h, "nest:1", "nest");
  add_row(h, "nest:2", "nest");
  ProductQtRuntimeService& s = *h.service;
  SlowBuilder builder;
  s.previews.nesting.builder = builder.function();

  select(s, {"nest:1"}, "nest:1");
  schedule_nesting_preview_rebuild(s, h.row("nest:1"));
  const std::uint64_t first_generation = s.previews.nesting.generation;
  pump_until(s, [&] { return s.previews.nesting.tasks.in_progress(); });
  ASSERT_TRUE(s.previews.nesting.tasks.in_progress());

  // The operator moves on while nest 1 is still being laid out.
  select(s, {"nest:2"}, "nest:2");
  schedule_nesting_preview_rebuild(s, h.row("nest:2"));
  const ProductGuiNestingPreviewPendingRebuild* pending = s.previews.nesting.pending.record();
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->due_at, pending->requested_at);  // a build was cancelled: due at once
  EXPECT_GT(pending->generation, first_generation);
  EXPECT_TRUE(runtime_preview_work_active(s));

  pump_until(s, [&] { return !s.previews.nesting.requested && !s.previews.nesting.tasks.active(); });
  ASSERT_EQ(s.previews.coordinator.sheets.size(), 1u);
  EXPECT_EQ(s.previews.coordinator.sheets[0].id, "sheet-of-nest:2");
  EXPECT_EQ(s.previews.coordinator.caption, "Title nest:2");
  EXPECT_TRUE(s.previews.coordinator.is_active_row("nest:2"));
  EXPECT_EQ(builder.started, (std::vector<std::string>{"nest:1", "nest:2"}));
  EXPECT_FALSE(s.previews.nesting.recalculating);
}

TEST(NestingPreviewScheduling, TwoQuickChoicesLeaveOnePendingBuildAndARemovedRowIsDropped) {
  PreviewHarness h;
  add_row(h, "nest:1", "nest");
  add_row(h, "nest:2", "nest");
  ProductQtRuntimeService& s = *h.service;
  SlowBuilder builder;
  s.previews.nesting.builder = builder.function();
  schedule_nesting_preview_rebuild(s, h.row("nest:1"));
  schedule_nesting_preview_rebuild(s, h.row("nest:2"));
  ASSERT_TRUE(s.previews.nesting.pending.pending());
  EXPECT_EQ(s.previews.nesting.pending.record()->row_id, "nest:2");
  EXPECT_EQ(s.previews.nesting.pending.record()->generation, s.previews.nesting.generation);
  EXPECT_EQ(s.previews.nesting.pending.record()->due_at - s.previews.nesting.pending.record()->requested_at,
            std::chrono::milliseconds(1));

  s.workspace.rows.erase(s.workspace.rows.begin() + 1);  // nest 2 removed before its build was due
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  start_pending_nesting_preview_rebuild_if_ready(s);
  EXPECT_FALSE(s.previews.nesting.pending.pending());
  EXPECT_FALSE(s.previews.nesting.requested);
  EXPECT_TRUE(builder.started.empty());
  EXPECT_THROW(s.previews.nesting.pending.take_pending(), std::logic_error);
}

TEST(NestingPreviewScheduling, DeferredUntilTheFilesMetadataIsIn) {
  PreviewHarness h;
  add_row(h, "nest:1", "nest");
  add_row(h, "file:1", "nest_file", "nest:1");
  ProductQtRuntimeService& s = *h.service;
  SlowBuilder builder;
  s.previews.nesting.builder = builder.function();
  RuntimeFilePreviewTaskSession::Request request;
  request.row_id = "file:1";
  s.workspace.file_preview_tasks.requests.push_back(request);  // metadata still queued
  select(s, {"nest:1"}, "nest:1");
  ASSERT_TRUE(runtime_file_preview_work_pending_for_row(s, h.row("nest:1")));
  defer_nesting_preview_rebuild_until_file_previews_complete(s, h.row("nest:1"));
  EXPECT_EQ(s.previews.nesting.deferred_row_id, "nest:1");
  EXPECT_FALSE(s.previews.nesting.pending.pending());
  refresh_runtime_preview_after_file_previews(s, false, false);
  EXPECT_FALSE(s.previews.nesting.pending.pending());  // still waiting
  s.workspace.file_preview_tasks.requests.clear();
  refresh_runtime_preview_after_file_previews(s, true, true);
  EXPECT_TRUE(s.previews.nesting.deferred_row_id.empty());
  ASSERT_TRUE(s.previews.nesting.pending.pending());
  EXPECT_EQ(s.previews.nesting.pending.record()->row_id, "nest:1");
}

TEST(NestingPreviewScheduling, BuiltInLayoutPlacesEveryCopy) {
  PreviewHarness h;
  const std::string path = h.write_png("art.png", 600, 300);
  h.add_file_row("file:1", path, 600, 300).quantity = 3;
  ProductQtRuntimeService& s = *h.service;
  select(s, {"file:1"});
  schedule_nesting_preview_rebuild(s, h.row("file:1"));
  pump_until(s, [&] { return !s.previews.nesting.requested && !s.previews.nesting.tasks.active(); });
  ASSERT_EQ(s.previews.coordinator.sheets.size(), 1u);
  const dtf::qtui::PreviewSheet& sheet = s.previews.coordinator.sheets[0];
  ASSERT_EQ(sheet.items.size(), 3u);
  for (const dtf::qtui::PreviewItem& item : sheet.items) {
    EXPECT_EQ(item.source_id, "file:1");
    EXPECT_NEAR(item.width_in, 2.0, 1e-6);
    EXPECT_NEAR(item.height_in, 1.0, 1e-6);
    EXPECT_LE(item.x_in + item.width_in, sheet.width_in);
  }
}

}  // namespace
}  // namespace dtf::gui::runtime

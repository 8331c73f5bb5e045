#include "runtime/workspace/source_finalization_session.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/workspace/source_finalization.h"
#include "runtime/workspace/tests/workspace_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using State = SourceFinalizationReadiness::State;

SourceFinalizationRequest request_for(const std::string& path, std::set<std::string> consumers = {}) {
  SourceFinalizationRequest request;
  request.file.source_path = path;
  request.file.normalized_path = path;
  request.file.native_source_version = "v1";
  request.reason = "manual remove";
  request.consumer_ids = std::move(consumers);
  return request;
}

// Polls until `count` results have come out (the worker runs on its own thread).
std::vector<SourceFinalizationResult> poll_until(SourceFinalizationSession& session,
                                                const SourceFinalizationSession::Readiness& readiness,
                                                std::size_t count) {
  std::vector<SourceFinalizationResult> all;
  for (int i = 0; i < 5000 && all.size() < count; ++i) {
    for (SourceFinalizationResult& result : session.poll(readiness)) all.push_back(std::move(result));
    if (all.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return all;
}

TEST(SourceFinalizationSession, DeletesReadySourcesOneAtATimeAndRefusesDuplicates) {
  std::vector<std::string> deleted;
  SourceFinalizationSession session([&](const HotFolderReadyFile& file, const std::atomic<bool>&, std::string*) {
    deleted.push_back(file.source_path);
    return true;
  });
  EXPECT_TRUE(session.enqueue(request_for("/hot/a.png")));
  EXPECT_FALSE(session.enqueue(request_for("/hot/a.png")));
  EXPECT_TRUE(session.enqueue(request_for("/hot/b.png")));
  // a waits; b is ready and goes first.
  const auto readiness = [](const SourceFinalizationRequest& request) {
    return request.file.source_path == "/hot/a.png" ? SourceFinalizationReadiness{State::wait, {}}
                                                     : SourceFinalizationReadiness{State::ready, {}};
  };
  const auto results = poll_until(session, readiness, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].deleted);
  EXPECT_EQ(deleted, std::vector<std::string>{"/hot/b.png"});
  EXPECT_TRUE(session.busy()) << "a still waits";
  EXPECT_TRUE(session.enqueue(request_for("/hot/b.png"))) << "a finished source may be asked for again";
}

TEST(SourceFinalizationSession, DoubtKeepsTheFile) {
  SourceFinalizationSession session([](const HotFolderReadyFile& file, const std::atomic<bool>&, std::string*) -> bool {
    if (file.source_path == "/hot/throws.png") throw std::runtime_error("disk gone");
    return false;
  });
  session.enqueue(request_for("/hot/kept.png"));
  session.enqueue(request_for("/hot/throws.png"));
  session.enqueue(request_for("/hot/bad-check.png"));
  const auto readiness = [](const SourceFinalizationRequest& request) -> SourceFinalizationReadiness {
    if (request.file.source_path == "/hot/kept.png") return {State::retain, {}};
    if (request.file.source_path == "/hot/bad-check.png") throw std::runtime_error("no rows");
    return {State::ready, {}};
  };
  const auto results = poll_until(session, readiness, 3);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].message, "Source is still in use; file retained.");
  // throws.png is ready and becomes active; bad-check.png is asked only
  // once that deletion has ended.
  EXPECT_EQ(results[1].message, "Source finalization failed: disk gone");
  EXPECT_EQ(results[2].message, "Source consumer verification failed; file retained. no rows");
  for (const auto& result : results) EXPECT_FALSE(result.deleted);
}

TEST(SourceFinalizationSession, TheCloseDrainCancelsWhatHasNotStarted) {
  std::atomic<bool> release{false};
  std::atomic<bool> saw_cancel{false};
  SourceFinalizationSession session([&](const HotFolderReadyFile&, const std::atomic<bool>& cancel, std::string*) {
    while (!release.load() && !cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    saw_cancel = cancel.load();
    return false;
  });
  session.enqueue(request_for("/hot/running.png"));
  session.enqueue(request_for("/hot/queued.png"));
  const auto ready = [](const SourceFinalizationRequest&) { return SourceFinalizationReadiness{}; };
  EXPECT_TRUE(session.poll(ready).empty());
  session.begin_close_drain();
  EXPECT_TRUE(session.enqueue(request_for("/hot/late.png")));
  const auto results = poll_until(session, ready, 3);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].cancelled_before_start);
  EXPECT_EQ(results[0].message, "Source deletion cancelled during shutdown; file retained.");
  EXPECT_TRUE(saw_cancel.load()) << "the running deletion was asked to stop";
  EXPECT_TRUE(session.enqueue(request_for("/hot/late.png"))) << "handed out: its key is free again";
}

}  // namespace

namespace gui::runtime {
namespace {

// A source that a remaining row shows again is kept, with the operator told.
TEST(RuntimeSourceFinalization, ASourceTakenByAnotherRowIsRetained) {
  test::WorkspaceHarness harness;
  ProductQtRuntimeService& service = harness.s();
  service.workspace.rows = {test::make_row("file:4", "file")};  // subtitle /art/file:4.png
  service.finalization.session.enqueue(request_for("/art/file:4.png"));
  service.finalization.session.enqueue(request_for("/art/gone.png", {"file:9"}));
  RuntimeFilePreviewTaskSession::Request loading;
  loading.row_id = "file:9";
  service.workspace.file_preview_tasks.requests.push_back(loading);
  poll_runtime_source_finalization(service);
  EXPECT_EQ(service.state.status_text(),
            "Hot Folder source cleanup stopped: /art/file:4.png. Source acquired another preparation item before "
            "deletion; file retained.");
  EXPECT_TRUE(runtime_source_finalization_active(service)) << "gone.png waits for its row's preview";
  shutdown_runtime_source_finalization(service);
  EXPECT_FALSE(runtime_source_finalization_active(service));
}

}  // namespace
}  // namespace gui::runtime
}  // namespace dtf

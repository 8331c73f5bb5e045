#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "direct_print/session/run_control.h"
#include "direct_print/socket/direct_print_socket.h"
#include "runtime/direct_print/direct_print_runtime_state.h"
#include "runtime/import/import_commands.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/service/runtime_hooks.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "testing/fixtures/direct_print_profile_fixture.h"
#include "testing/peers/board_simulator/board_simulator.h"
#include "testing/runtime/counting_posting_hooks.h"
#include "testing/runtime/generated_artwork.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::size_t process_thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

using dtf::direct_print::DirectPrintControlRequest;
using dtf::direct_print::DirectPrintRunControl;

// A board that takes the connection and then says nothing more: every
// frame it gets is recorded, none is answered.
class StalledBoard {
 public:
  StalledBoard() : board_(options()) { board_.set_unresponsive(true); }
  dtf::direct_print::DirectPrintEndpoint endpoint() const { return {board_.host(), board_.port(), ""}; }

 private:
  static testing::BoardSimulatorOptions options() {
    testing::BoardSimulatorOptions options;
    options.profile = testing::reference_direct_print_profile();
    return options;
  }
  testing::BoardSimulator board_;
};

// Stands in for a print streaming to the board: it waits for the board's
// answer to what it sent, and between answers would take the operator's
// requests. Against a silent board no answer comes, so it never gets to a
// cancel; like the real socket wait it does watch for a forced disconnect.
RuntimeDirectPrintTask start_stalled_print(const StalledBoard& board, std::string operation) {
  RuntimeDirectPrintTask task;
  task.operation = std::move(operation);
  task.control = std::make_shared<DirectPrintRunControl>();
  task.done = std::async(std::launch::async, [endpoint = board.endpoint(), control = task.control] {
    const auto stop = [&control] { return control->force_disconnect_requested(); };
    dtf::direct_print::DirectPrintSocket socket;
    if (!socket.connect(endpoint, 2000, nullptr, stop, 20)) return;
    while (!stop()) {
      const dtf::direct_print::SocketReadResult read = socket.receive_some(4096, 20);
      if (read.status == dtf::direct_print::SocketReadStatus::closed ||
          read.status == dtf::direct_print::SocketReadStatus::failed) {
        break;
      }
      // An answer would end this wait; then the next request is taken.
      if (read.status == dtf::direct_print::SocketReadStatus::received && control->take()) break;
    }
    socket.close();
  });
  return task;
}

// Stands in for a job that finishes its current pass before it honours a
// cancel: it goes on for `extra` after the request.
RuntimeDirectPrintTask start_slow_stopping_print(std::string operation, std::chrono::milliseconds extra) {
  RuntimeDirectPrintTask task;
  task.operation = std::move(operation);
  task.control = std::make_shared<DirectPrintRunControl>();
  task.done = std::async(std::launch::async, [control = task.control, extra] {
    while (control->cancel_request_revision() == 0) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(extra);
  });
  return task;
}

class RuntimeTeardown : public ::testing::Test {
 protected:
  std::shared_ptr<ProductQtRuntimeService> make_service() {
    RipSettings settings;
    settings.working_folder_path = homes.working_folder().string();
    return create_product_runtime_service(settings, JobSettings{});
  }

  testing::TempUserHomes homes;
  testing::CountingPostingHooks window;
};

// The print ignores the stop (it is stuck waiting for the printer); after
// the grace its connection is closed, which ends it, and the teardown
// returns well within twice the grace.
TEST_F(RuntimeTeardown, StopsAPrintRunningAgainstAStalledPrinterWithinItsBound) {
  StalledBoard peer;
  std::shared_ptr<ProductQtRuntimeService> service = make_service();
  service->direct_print.task_stop_grace = 200ms;
  service->direct_print.task = start_stalled_print(peer, "job_print");
  const std::shared_ptr<DirectPrintRunControl> control = service->direct_print.task->control;
  ASSERT_TRUE(direct_print_task_running(*service));
  EXPECT_EQ(direct_print_operation_name(*service), "job_print");

  const Clock::time_point start = Clock::now();
  service.reset();
  const auto elapsed = Clock::now() - start;

  EXPECT_EQ(control->cancel_request_revision(), 1u);
  EXPECT_TRUE(control->force_disconnect_requested());  // the cancel alone could not end it
  EXPECT_GE(elapsed, 200ms);
  EXPECT_LT(elapsed, 200ms * 2 + 5s);  // the bound, with room for a loaded machine
}

// Whatever the operation's name, the same rule applies: a job whose name
// no longer starts "job_" (empty, as queue jobs had) is stopped too.
TEST_F(RuntimeTeardown, StopsATaskWhateverItsOperationName) {
  StalledBoard peer;
  for (const char* operation : {"", "calibration", "feed_forward", "jog_left"}) {
    SCOPED_TRACE(operation);
    std::shared_ptr<ProductQtRuntimeService> service = make_service();
    service->direct_print.task_stop_grace = 100ms;
    service->direct_print.task = start_stalled_print(peer, operation);
    const auto control = service->direct_print.task->control;
    service.reset();
    EXPECT_EQ(control->cancel_request_revision(), 1u);
    EXPECT_TRUE(control->force_disconnect_requested());
  }
}

// A connection attempt has nothing to finish: it is disconnected at once.
TEST_F(RuntimeTeardown, DisconnectsAConnectionAttemptAtOnce) {
  StalledBoard peer;
  for (const char* operation : {"connect", "idle_reconnect"}) {
    SCOPED_TRACE(operation);
    std::shared_ptr<ProductQtRuntimeService> service = make_service();
    service->direct_print.task_stop_grace = 30s;  // never reached
    service->direct_print.task = start_stalled_print(peer, operation);
    const auto control = service->direct_print.task->control;
    const Clock::time_point start = Clock::now();
    service.reset();
    EXPECT_TRUE(control->force_disconnect_requested());
    EXPECT_EQ(control->cancel_request_revision(), 0u);
    EXPECT_LT(Clock::now() - start, 30s);
  }
}

// A job that honours the stop late, but within the grace, is not cut off.
TEST_F(RuntimeTeardown, WaitsForAJobThatStopsWithinTheGrace) {
  // A print, a held jog and a feed all get the cancel and the motion
  // release before the wait; none needs the forced disconnect.
  for (const char* operation : {"job_print", "jog_left", "feed_forward"}) {
    SCOPED_TRACE(operation);
    std::shared_ptr<ProductQtRuntimeService> service = make_service();
    service->direct_print.task_stop_grace = 5s;
    service->direct_print.task = start_slow_stopping_print(operation, 100ms);
    const auto control = service->direct_print.task->control;
    service.reset();
    EXPECT_EQ(control->cancel_request_revision(), 1u);
    EXPECT_FALSE(control->force_disconnect_requested());
    EXPECT_EQ(control->take(), DirectPrintControlRequest::Cancel);
    EXPECT_EQ(control->take(), DirectPrintControlRequest::MotionRelease);
    EXPECT_EQ(control->take(), std::nullopt);
  }
}

// Work in flight on every kind of worker the service holds: a print against
// a stalled printer, preview builds running and queued on both pools. The
// teardown ends them all and leaves no thread of its own behind.
TEST_F(RuntimeTeardown, LeavesNoThreadBehindWithWorkInFlight) {
  StalledBoard peer;
  const std::size_t before = process_thread_count();
  std::atomic<int> previews_run{0};
  std::vector<std::future<void>> previews;
  {
    std::shared_ptr<ProductQtRuntimeService> service = make_service();
    EXPECT_GT(process_thread_count(), before);  // the pools' workers
    service->direct_print.task_stop_grace = 100ms;
    service->direct_print.task = start_stalled_print(peer, "job_print");
    for (int i = 0; i < 12; ++i) {
      previews.push_back(service->workers.processed_previews->submit([&previews_run] {
        std::this_thread::sleep_for(30ms);
        ++previews_run;
      }));
      previews.push_back(service->workers.processed_sources->submit([&previews_run] {
        std::this_thread::sleep_for(30ms);
        ++previews_run;
      }));
    }
  }
  EXPECT_EQ(process_thread_count(), before);
  // The builds already running finished; the queued ones were dropped.
  int dropped = 0;
  for (auto& preview : previews) {
    try {
      preview.get();
    } catch (const std::future_error&) {
      ++dropped;
    }
  }
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(previews_run.load() + dropped, 24);
}

// A RIP job that honours its cancel flag, as the RIP worker does between
// its strips.
std::future<RuntimeRipJobCompletion> start_cancellable_rip(const RuntimeRipJobCoordinator::WorkerState& worker) {
  return std::async(std::launch::async, [cancel = worker.cancel_requested] {
    while (!cancel->load()) std::this_thread::sleep_for(1ms);
    RuntimeRipJobCompletion completion;
    completion.cancelled = true;
    return completion;
  });
}

// Work of every kind in flight at once: an import reading files, a RIP job,
// preview builds on both pools and a print against a silent printer. The
// teardown stops them all within its bound, applies none of their results
// and leaves no thread behind.
TEST_F(RuntimeTeardown, WithImportRipPreviewAndPrintInFlightReturnsWithinItsBound) {
  StalledBoard peer;
  const testing::GeneratedArtwork art = testing::write_generated_artwork(homes.root() / "art");
  const std::size_t before = process_thread_count();
  {
    std::shared_ptr<ProductQtRuntimeService> service = make_service();
    configure_runtime_import_session_callbacks(*service);

    std::vector<std::string> paths;
    for (int copy = 0; copy < 20; ++copy) {
      for (const std::filesystem::path& image : art.images()) paths.push_back(image.string());
    }
    ASSERT_EQ(add_paths_with_result(*service, paths, dtf::qtui::make_runtime_parent(0)).status,
              dtf::qtui::kCommandOk);
    ASSERT_TRUE(runtime_import_work_pending(*service));

    const RuntimeRipJobCoordinator::WorkerState worker = RuntimeRipJobCoordinator::TaskSession::make_worker_state("");
    service->rip.coordinator.running["queue:2"].start(1, "queue:2", "file:1", "job", {}, worker,
                                                      start_cancellable_rip(worker));
    ASSERT_TRUE(runtime_rip_task_running(*service));

    std::atomic<bool> previews_cancelled{false};
    for (int i = 0; i < 8; ++i) {
      service->workers.processed_previews->submit([&previews_cancelled] {
        for (int step = 0; step < 20 && !previews_cancelled.load(); ++step) std::this_thread::sleep_for(5ms);
      });
    }
    service->direct_print.task_stop_grace = 200ms;
    service->direct_print.task = start_stalled_print(peer, "job_print");

    const Clock::time_point start = Clock::now();
    service.reset();
    EXPECT_LT(Clock::now() - start, 200ms * 2 + 10s);
    EXPECT_TRUE(worker.cancel_requested->load());
  }
  EXPECT_EQ(process_thread_count(), before);
}

// Teardown with nothing running returns without waiting and saves.
TEST_F(RuntimeTeardown, WithNothingRunningReturnsAndLeavesNoThread) {
  const std::size_t before = process_thread_count();
  make_service().reset();
  EXPECT_EQ(process_thread_count(), before);
}

}  // namespace
}  // namespace dtf::gui::runtime

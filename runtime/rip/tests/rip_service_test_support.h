#pragma once

// A headless runtime service with its RIP coordinator wired, for the tests
// of RIP jobs: completions are collected as the poll hands them back, and
// the poll is driven until a condition holds.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/rip/coordinator_callbacks.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "testing/runtime/counting_posting_hooks.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime::testing_support {

namespace fs = std::filesystem;

// A door a fake pipeline waits at until the test opens it or the job is
// cancelled.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // True when opened, false when the cancel check fired first.
  bool wait(const std::function<bool()>& cancelled) {
    std::unique_lock lock(mutex_);
    while (!open_) {
      if (cancelled && cancelled()) return false;
      changed_.wait_for(lock, std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

class RipServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RipSettings settings;
    JobSettings job;
    service = create_product_runtime_service(settings, job);
    configure_runtime_rip_job_coordinator_callbacks(*service);
    auto apply = service->rip.coordinator.callbacks.job_completed;
    service->rip.coordinator.callbacks.job_completed = [this, apply](RuntimeRipJobCompletion done) {
      completions.push_back(done);
      apply(std::move(done));
    };
    fs::create_directories(out());
  }

  void TearDown() override {
    if (service) shutdown_runtime_rip_coordinator(*service);
  }

  fs::path out() const { return homes.root() / "out"; }
  RuntimeRipJobCoordinator& coordinator() { return service->rip.coordinator; }

  // Polls as the window's refresh would, until `done` holds; a guard against
  // a hang, not a time limit on the work.
  bool poll_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      poll_runtime_rip_job_sessions(*service);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  const RuntimeRipJobCompletion* completion_of(const std::string& queue_id) const {
    for (const RuntimeRipJobCompletion& done : completions) {
      if (done.queue_id == queue_id) return &done;
    }
    return nullptr;
  }

  const ProductGuiQueueRowState* queue_row(const std::string& id) const {
    for (const ProductGuiQueueRowState& row : service->state.queue_rows) {
      if (row.id == id) return &row;
    }
    return nullptr;
  }

  bool log_has(const std::string& text) const {
    return service->state.recent_log_text().find(text) != std::string::npos;
  }

  std::vector<std::string> out_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  dtf::testing::TempUserHomes homes;
  dtf::testing::CountingPostingHooks posting;
  std::shared_ptr<ProductQtRuntimeService> service;
  std::vector<RuntimeRipJobCompletion> completions;
};

}  // namespace dtf::gui::runtime::testing_support

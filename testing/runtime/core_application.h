#pragma once

// A QCoreApplication for runtime tests that need an event loop (queued
// calls, timers, QThreadPool with a local loop). Each test gets a fresh
// application object, created in SetUp and destroyed in TearDown, so tests
// that run without one in the same process see none.

#include <chrono>
#include <functional>
#include <memory>

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace dtf::testing {

class CoreApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QCoreApplication& application() { return *application_; }
  // Processes events until `done` answers true or the timeout passes;
  // returns what `done` answered last.
  bool process_events_until(const std::function<bool()>& done,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  std::unique_ptr<QCoreApplication> application_;
};

}  // namespace dtf::testing

#include "testing/runtime/core_application.h"

#include <QThread>

namespace dtf::testing {
namespace {

// QCoreApplication keeps references to argc and argv for its whole life.
int application_argc = 1;
char application_name[] = "zuvra-runtime-tests";
char* application_argv[] = {application_name, nullptr};

}  // namespace

void CoreApplicationTest::SetUp() {
  ASSERT_EQ(QCoreApplication::instance(), nullptr) << "another application object is alive";
  application_ = std::make_unique<QCoreApplication>(application_argc, application_argv);
}

void CoreApplicationTest::TearDown() {
  // Queued calls still pending belong to this test; run them before the
  // application (their context object) goes.
  QCoreApplication::processEvents();
  application_.reset();
}

bool CoreApplicationTest::process_events_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace dtf::testing

// The service's teardown: after the window has closed (or when start-up was
// cancelled before it opened), every piece of background work is stopped
// and waited for in a fixed order, what finished meanwhile is applied or
// dropped, the final saves run, and the caches are emptied; only then are
// the members destroyed. GUI thread; never throws.
#include <exception>
#include <string>

#include "core/foundation/logger.h"
#include "runtime/direct_print/direct_print_runtime_state.h"
#include "runtime/import/import_commands.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/preview/preview_polls.h"
#include "runtime/rip/pre_rip_guard.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_diagnostics_state.h"
#include "runtime/service/update_sessions.h"
#include "runtime/service/worker_pools.h"
#include "runtime/workspace/import_cache_cleanup.h"
#include "runtime/workspace/source_finalization.h"

namespace dtf::gui::runtime {
namespace {

// A step that fails is logged and the teardown goes on: a later step may
// still stop a worker that would otherwise outlive the service.
template <typename Step>
void teardown_step(const char* name, Step&& step) noexcept {
  try {
    step();
  } catch (const std::exception& e) {
    Logger::instance().log(LogLevel::ERROR, "Runtime teardown step \"", name, "\" failed: ", e.what());
  } catch (...) {
    Logger::instance().log(LogLevel::ERROR, "Runtime teardown step \"", name, "\" failed.");
  }
}

}  // namespace

ProductQtRuntimeService::~ProductQtRuntimeService() {
  ProductQtRuntimeService& service = *this;
  const bool persist = !config.do_not_persist;
  updates.closing = true;

  teardown_step("import", [&] { shutdown_runtime_import(service); });
  teardown_step("source finalization", [&] { shutdown_runtime_source_finalization(service); });
  teardown_step("managed cache cleanup", [&] { shutdown_runtime_managed_cache_cleanup(service); });
  teardown_step("direct print", [&] { shutdown_runtime_direct_print(service); });
  if (persist) teardown_step("direct print queue", [&] { persist_runtime_direct_print_queue_state(service); });
  teardown_step("hot folder service", [&] { hotfolder.session.stop_service(); });
  if (persist) {
    teardown_step("hot folder state", [&] {
      hotfolder.session.persist_runtime_state();
      hotfolder.session.persist_history();
    });
    teardown_step("workspace session", [&] { persist_runtime_preparation_session_state(service); });
  }
  teardown_step("pre-RIP check", [&] { shutdown_runtime_pre_rip_guard(service); });
  teardown_step("RIP jobs", [&] { shutdown_runtime_rip_coordinator(service); });
  teardown_step("AI pack install", [&] { cancel_runtime_ai_pack_install(service); });
  teardown_step("worker pools", [&] { shutdown_runtime_worker_pools(service); });
  teardown_step("previews", [&] { shutdown_runtime_previews(service); });
  teardown_step("diagnostics", [&] { clear_runtime_diagnostics_state(service); });
  teardown_step("log", [] { Logger::instance().flush(); });
  // The members go now, in reverse order; a future still held by one of
  // them (a running update check, a preview-store write) waits here.
}

}  // namespace dtf::gui::runtime

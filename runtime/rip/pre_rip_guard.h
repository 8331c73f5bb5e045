#pragma once

// The check that runs before RIP jobs are queued. One check at a time runs
// on a thread of its own: it asks the update policy whether a RIP may run
// and, when it may, freezes the requests' sources into the snapshot store.
// The requests wait, held by the coordinator, until the GUI thread's poll
// takes the verdict and queues them or drops them.

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/contract/command_types.h"
#include "runtime/rip/rip_job_records.h"
#include "services/updates/update_guard.h"
#include "settings/ui_text/ui_language.h"

namespace dtf {

struct PreRipPolicyGuardResult {
  bool allow_rip = false;
  std::uint32_t block_kind = 0;  // 0 allowed; 3 a mandatory update blocks the RIP
  std::string reason;            // "allowed" or "mandatory_update_required"
  std::string message;
  std::string detail;
  UpdateGuardResult update_guard;
};

// "Pre-RIP guard allowed RIP [reason]: message (detail)"; the bracket, the
// message and the detail only where they have something to say.
std::string format_pre_rip_guard_log_line(const PreRipPolicyGuardResult& result);

}  // namespace dtf

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The check in flight (GUI thread only): the window it belongs to and the
// future of its verdict. A task that throws is turned into a refusing
// verdict, so the poll never sees an exception.
class ProductGuiPreRipGuardSession {
 public:
  ProductGuiPreRipGuardSession() = default;
  ProductGuiPreRipGuardSession(const ProductGuiPreRipGuardSession&) = delete;
  ProductGuiPreRipGuardSession& operator=(const ProductGuiPreRipGuardSession&) = delete;
  ~ProductGuiPreRipGuardSession() { wait(); }

  // True (nothing changes) while a check runs. A finished verdict that was
  // not taken is discarded; callers that care take it with `poll` first.
  bool start(std::uint64_t window_handle, std::function<PreRipPolicyGuardResult()> task);
  std::optional<std::pair<std::uint64_t, PreRipPolicyGuardResult>> poll();
  bool in_progress() const;
  bool finished() const;
  // Blocks until the check ends; its verdict is discarded.
  void wait();

 private:
  std::uint64_t window_handle_ = 0;
  std::future<PreRipPolicyGuardResult> future_;
};

// Starts the check for the requests (one Send to RIP command). The source
// versions are those approved when the command was accepted (source path
// -> version token); staging refuses sources that changed since.
dtf::qtui::CommandResult start_runtime_pre_rip_guard_task(ProductQtRuntimeService& service,
                                                          std::vector<RuntimeRipJobRequest> requests,
                                                          const dtf::qtui::UiWindowContext& context,
                                                          std::map<std::string, std::string> source_versions);

// The update stage of the check, on any thread; blocks while it runs.
PreRipPolicyGuardResult evaluate_runtime_pre_rip_guard_blocking(ProductQtRuntimeService& service,
                                                                UiLanguage language);

bool runtime_pre_rip_guard_in_progress(const ProductQtRuntimeService& service);
// Drops the requests waiting for the check (Cancel RIP); how many.
std::uint32_t cancel_runtime_pre_rip_requests(ProductQtRuntimeService& service);
// Teardown: waits for the check, drops the waiting requests.
void shutdown_runtime_pre_rip_guard(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime

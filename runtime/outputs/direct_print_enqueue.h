#pragma once

// Ready outputs on their way out: to the Direct Print queue, or to the TCP
// receiver or vendor printer, with the send task polled on the GUI thread.

#include <cstdint>
#include <string>
#include <vector>

#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The window's "send to printer" for ready-output ids ("ripout:...").
void enqueue_rip_output_for_print(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                  std::uint64_t window_id);
// Snapshot poll: progress and end of the output send task.
void poll_tcp_output_send_task(ProductQtRuntimeService& service);
// A send task exists or sends are pending (snapshot activity flag).
bool runtime_output_send_work_active(const ProductQtRuntimeService& service);

// The outputs one id stands for: a group's children, else the id itself
// (nothing for an unknown id).
std::vector<std::string> runtime_expanded_output_ids(const ProductQtRuntimeService& service, const std::string& id);
// Every id expanded, unknown ones dropped, each output once, in order.
std::vector<std::string> runtime_normalized_output_ids(const ProductQtRuntimeService& service,
                                                       const std::vector<std::string>& ids);

// Adds ready outputs (or groups) to the Direct Print queue, all or nothing.
void enqueue_direct_print_outputs(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                  std::uint64_t window_id);
// Parks a send to the TCP receiver or vendor printer behind the running one.
void queue_pending_rip_output_for_print(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                        bool automatic, std::uint64_t window_id);
// Starts parked sends, one at a time.
void drain_pending_rip_output_print_queue(ProductQtRuntimeService& service);

// "RIP preparation failed for '<title>' (job <n>)." (or without a title),
// a blank line, then the detail.
std::string runtime_rip_failure_message(const std::string& title, const std::string& fallback_title,
                                        std::uint64_t job_id, const std::string& detail, UiLanguage language);

}  // namespace dtf::gui::runtime

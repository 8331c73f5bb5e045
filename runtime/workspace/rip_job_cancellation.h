#pragma once

// Cancelling what the operator selected in the RIP queue or the Ready-output
// list: output sends first (the running one, then queued ones), RIP jobs only
// when no send was touched; and clearing finished RIP queue rows.

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// One item of a running output send: the Ready rows it covers and, per part
// in sending order, the rows that part sends.
struct RuntimeTcpOutputSendItem {
  std::string id;
  std::vector<std::string> covered_row_ids;
  std::vector<std::vector<std::string>> part_row_ids;
};

// Where the send worker stands; ordinals count from 1.
struct RuntimeTcpOutputSendProgress {
  bool started = false;  // the worker has reached an item
  std::string current_item_id;
  std::size_t current_item_ordinal = 0;
  std::size_t current_part_ordinal = 0;
};

struct RuntimeSendCancellationPlan {
  std::uint32_t count = 0;
  std::vector<std::string> cancelling_rows;  // shown as "Cancelling send"
  std::vector<std::string> ready_rows;       // back to "Ready": not begun
  std::set<std::string> cancelled_ids;       // handed to the send worker
};

// Which items and parts of the running send the selection touches. Items
// and parts already sent are left alone, a whole item included, so that
// rows already delivered keep their state and their verification.
RuntimeSendCancellationPlan plan_running_send_cancellation(const std::vector<RuntimeTcpOutputSendItem>& items,
                                                           const RuntimeTcpOutputSendProgress& progress,
                                                           const std::set<std::string>& selected);

// Drops from the queued send requests every entry the selection names
// directly or through its group (`expand` gives an entry's rows, empty for a
// plain row); requests left empty leave the queue. Returns how many entries
// went; their rows are added, once each, to `released_rows`.
std::uint32_t cancel_queued_sends(std::deque<std::vector<std::string>>& requests, const std::set<std::string>& selected,
                                  const std::function<std::vector<std::string>(const std::string&)>& expand,
                                  std::vector<std::string>& released_rows);

// RIP jobs named by their queue-row ids (queued ones leave the queue,
// running ones are asked to stop), and any open optional-processing choice
// for them revoked.
dtf::qtui::CommandResult cancel_runtime_rip_jobs_by_queue_ids(ProductQtRuntimeService& service,
                                                              const std::vector<std::string>& ids,
                                                              const dtf::qtui::UiWindowContext& context);

// Removes the named RIP queue rows that are failed, cancelled or completed
// and no longer in flight.
void remove_terminal_runtime_queue_rows(ProductQtRuntimeService& service, const std::vector<std::string>& ids);

}  // namespace dtf::gui::runtime

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/outputs/output_queue_coordinator.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/service/snapshot_builder.h"
#include "runtime/workspace/settings_bridge.h"
#include "testing/runtime/counting_posting_hooks.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::MainWindowSnapshot;
using dtf::qtui::PreparationRow;
using dtf::qtui::QueueRow;
using dtf::qtui::QueueRowStateKind;
using nlohmann::ordered_json;

// What the window shows of a snapshot, written as JSON: the rows of the
// three lists with the fields an operator sees, the selections, the strip
// and the output target. Compared with the golden form below.
ordered_json queue_row_form(const QueueRow& row) {
  ordered_json form;
  form["id"] = row.id;
  form["title"] = row.title;
  form["status"] = row.status_text;
  form["kind"] = row.kind;
  form["parent"] = row.parent_id;
  form["state"] = static_cast<int>(row.state);
  form["progress"] = row.progress_percent;
  form["children"] = row.child_count;
  form["cancelable"] = row.cancelable;
  form["selected"] = row.selected;
  form["sendable"] = row.sendable;
  form["actions_enabled"] = row.actions_enabled;
  form["in_time_estimate"] = row.in_time_estimate;
  form["estimated_seconds"] = row.estimated_seconds ? ordered_json(*row.estimated_seconds) : ordered_json();
  return form;
}

ordered_json snapshot_form(const MainWindowSnapshot& snapshot) {
  ordered_json form;
  form["background_work_active"] = snapshot.background_work_active;
  form["import_visible"] = snapshot.import_visible;
  form["display_units"] = snapshot.display_units;
  form["output_target"] = snapshot.output_target;
  form["default_nest_mode"] = snapshot.default_nest_mode;
  form["update_indicator_visible"] = snapshot.update_indicator_visible;
  ordered_json rows = ordered_json::array();
  for (const PreparationRow& row : snapshot.preparation_rows) {
    rows.push_back({{"id", row.id}, {"kind", row.kind}, {"parent", row.parent_id}, {"title", row.title},
                    {"quantity", row.quantity}, {"expanded", row.expanded}});
  }
  form["preparation_rows"] = rows;
  form["selected_preparation_ids"] = snapshot.selected_preparation_ids;
  ordered_json queue = ordered_json::array();
  for (const QueueRow& row : snapshot.queue_rows) queue.push_back(queue_row_form(row));
  form["queue_rows"] = queue;
  ordered_json outputs = ordered_json::array();
  for (const QueueRow& row : snapshot.rip_output_rows) outputs.push_back(queue_row_form(row));
  form["rip_output_rows"] = outputs;
  form["selected_rip_output_id"] = snapshot.selected_rip_output_id;
  form["selected_rip_output_ids"] = snapshot.selected_rip_output_ids;
  form["selected_rip_output_sendable"] = snapshot.selected_rip_output_sendable;
  ordered_json printer = ordered_json::array();
  for (const QueueRow& row : snapshot.direct_print_rows) printer.push_back(queue_row_form(row));
  form["direct_print_rows"] = printer;
  form["direct_print_total_estimate_known"] = snapshot.direct_print_total_estimate_known;
  form["direct_print_total_estimate_seconds"] = snapshot.direct_print_total_estimate_seconds;
  form["direct_print_status_text"] = snapshot.direct_print_status_text;
  return form;
}

// A workspace at a glance: a collapsed nest whose file is selected, an
// expanded nest, a loose file, a file whose RIP job runs (hidden), the RIP
// queue with a running and a waiting job, ready outputs in a collapsed
// group and alone (one of them locked by the printer queue), and the
// printer queue with a waiting print and a nozzle check.
constexpr const char* kGoldenSnapshot = R"json({
  "background_work_active": false,
  "import_visible": false,
  "display_units": "mm",
  "output_target": "hoson_direct",
  "default_nest_mode": "vector",
  "update_indicator_visible": false,
  "preparation_rows": [
    {"id": "nest:2", "kind": "nest", "parent": "", "title": "GangSheet A", "quantity": 1, "expanded": false},
    {"id": "nest:5", "kind": "nest", "parent": "", "title": "GangSheet B", "quantity": 1, "expanded": true},
    {"id": "nestfile:5:file:4", "kind": "nest_file", "parent": "nest:5", "title": "star.png", "quantity": 3,
     "expanded": false},
    {"id": "file:7", "kind": "file", "parent": "", "title": "logo.png", "quantity": 2, "expanded": false}
  ],
  "selected_preparation_ids": ["file:7", "nest:2"],
  "queue_rows": [
    {"id": "queue:9", "title": "badge.png", "status": "running", "kind": "", "parent": "", "state": 3,
     "progress": 45, "children": 0, "cancelable": true, "selected": false, "sendable": false,
     "actions_enabled": true, "in_time_estimate": false, "estimated_seconds": null},
    {"id": "queue:11", "title": "GangSheet C", "status": "queued", "kind": "", "parent": "", "state": 2,
     "progress": 0, "children": 0, "cancelable": true, "selected": false, "sendable": false,
     "actions_enabled": true, "in_time_estimate": false, "estimated_seconds": null}
  ],
  "rip_output_rows": [
    {"id": "ripout:1", "title": "GangSheet 1", "status": "Ready", "kind": "rip_output_group", "parent": "",
     "state": 4, "progress": 100, "children": 2, "cancelable": false, "selected": false, "sendable": true,
     "actions_enabled": true, "in_time_estimate": true, "estimated_seconds": null},
    {"id": "ripout:4", "title": "flag.png", "status": "Ready", "kind": "", "parent": "", "state": 4,
     "progress": 100, "children": 0, "cancelable": false, "selected": false, "sendable": true,
     "actions_enabled": false, "in_time_estimate": true, "estimated_seconds": null}
  ],
  "selected_rip_output_id": "ripout:4",
  "selected_rip_output_ids": ["ripout:4"],
  "selected_rip_output_sendable": true,
  "direct_print_rows": [
    {"id": "direct:1", "title": "flag.png", "status": "Waiting", "kind": "direct_print_job", "parent": "",
     "state": 2, "progress": 0, "children": 0, "cancelable": false, "selected": false, "sendable": false,
     "actions_enabled": true, "in_time_estimate": true, "estimated_seconds": null},
    {"id": "direct:2", "title": "Nozzle Check", "status": "Waiting", "kind": "direct_print_nozzle_job",
     "parent": "", "state": 2, "progress": 0, "children": 0, "cancelable": false, "selected": false,
     "sendable": false, "actions_enabled": true, "in_time_estimate": true, "estimated_seconds": 30.0}
  ],
  "direct_print_total_estimate_known": false,
  "direct_print_total_estimate_seconds": 0.0,
  "direct_print_status_text": ""
})json";

PreparationRow row(std::string id, std::string kind, std::string parent, std::string title, int quantity = 1,
                   bool expanded = false) {
  PreparationRow r;
  r.id = std::move(id);
  r.kind = std::move(kind);
  r.parent_id = std::move(parent);
  r.title = std::move(title);
  r.quantity = quantity;
  r.expanded = expanded;
  return r;
}

ProductGuiQueueRowState queue_state(std::string id, std::string title, std::string state, QueueRowStateKind kind,
                                    std::int32_t progress) {
  ProductGuiQueueRowState s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.state = std::move(state);
  s.state_kind = kind;
  s.progress_percent = progress;
  s.cancelable = kind == QueueRowStateKind::queued || kind == QueueRowStateKind::running;
  return s;
}

ProductGuiQueueRowState output_state(std::string id, std::string title, std::string kind, std::string parent,
                                     std::int32_t children = 0) {
  ProductGuiQueueRowState s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.state = "Ready";
  s.state_kind = QueueRowStateKind::ready;
  s.kind = std::move(kind);
  s.parent_id = std::move(parent);
  s.progress_percent = 100;
  s.child_count = children;
  s.sendable = true;
  return s;
}

class SnapshotBuilder : public ::testing::Test {
 protected:
  SnapshotBuilder() {
    RipSettings settings;
    settings.working_folder_path = homes.working_folder().string();
    service = create_product_runtime_service(settings, JobSettings{});
  }

  ProductQtRuntimeService& s() { return *service; }

  testing::TempUserHomes homes;
  testing::CountingPostingHooks window;
  std::shared_ptr<ProductQtRuntimeService> service;
};

TEST_F(SnapshotBuilder, RuntimeWithRowsJobsAndOutputsMatchesItsGoldenForm) {
  RipSettings settings = s().config.settings;
  settings.display_units = "mm";
  settings.output_target = "hoson_direct";
  settings.default_nesting_mode = "vector";
  s().config.settings = settings;
  store_runtime_settings_bridge(s(), settings);

  s().workspace.rows = {
      row("nest:2", "nest", "", "GangSheet A"),
      row("nestfile:2:file:1", "nest_file", "nest:2", "moon.png"),
      row("nest:5", "nest", "", "GangSheet B", 1, true),
      row("nestfile:5:file:4", "nest_file", "nest:5", "star.png", 3),
      row("file:7", "file", "", "logo.png", 2),
      row("file:8", "file", "", "badge.png"),
  };
  s().rip.active_sources.row_ids().insert("file:8");  // its job runs
  s().state.selection.preparation_ids = {"file:7", "nestfile:2:file:1"};

  s().state.queue_rows = {queue_state("queue:9", "badge.png", "running", QueueRowStateKind::running, 45),
                          queue_state("queue:11", "GangSheet C", "queued", QueueRowStateKind::queued, 0)};

  s().outputs.coordinator.rows = {output_state("ripout:1", "GangSheet 1", "rip_output_group", "", 2),
                                  output_state("ripout:2", "GangSheet 1 - 1", "rip_output_child", "ripout:1"),
                                  output_state("ripout:3", "GangSheet 1 - 2", "rip_output_child", "ripout:1"),
                                  output_state("ripout:4", "flag.png", "", "")};
  s().state.selection.ready_output_id = "ripout:4";

  RuntimeDirectPrintQueueItem print;
  print.id = "direct:1";
  print.title = "flag.png";
  print.source_output_id = "ripout:4";
  print.state = QueueRowStateKind::queued;
  RuntimeDirectPrintQueueItem nozzle;
  nozzle.id = "direct:2";
  nozzle.kind = RuntimeDirectPrintJobKind::nozzle_check;
  nozzle.title = "nozzle";
  nozzle.state = QueueRowStateKind::queued;
  s().direct_print.items = {print, nozzle};
  // The test program ships no printer profiles; the golden form is of a
  // session whose profile refresh had nothing to report.
  s().direct_print.profile_error.clear();

  const MainWindowSnapshot snapshot = make_runtime_snapshot(s());
  const ordered_json actual = snapshot_form(snapshot);
  const ordered_json golden = ordered_json::parse(kGoldenSnapshot);
  EXPECT_EQ(actual, golden) << "actual:\n" << actual.dump(2);
}

}  // namespace
}  // namespace dtf::gui::runtime

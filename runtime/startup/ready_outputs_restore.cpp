// Puts the previous run's ready outputs back into the output queue at
// start-up. Every file access runs through the restore io, so the operator
// can cancel a slow restore; every saved output is checked against the
// files that exist now. All or nothing: one invalid output drops the whole
// queue, keeps the catalogue untouched and turns its overwrite off. No
// print file is deleted here.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/display_units.h"
#include "platform/files/json_file.h"
#include "platform/files/working_folder.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/persistence/job_settings_document.h"
#include "runtime/persistence/ready_output_catalogue_file.h"
#include "runtime/persistence/session_recovery_journal.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/startup/ready_output_preview_store.h"
#include "runtime/startup/startup_restores.h"
#include "runtime/startup/startup_restores_internal.h"
#include "runtime/workspace/row_display_metadata.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf::gui::runtime {
namespace {

using nlohmann::json;
using dtf::qtui::QueueRowStateKind;

constexpr const char* kTavikSnapshotInvalid = "Invalid saved Tavik destination snapshot: ";

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

void legacy_state(ProductGuiQueueRowState& row) {
  if (row.state == "Sent" || row.state == "Sent (unverified)") {
    row.state_kind = QueueRowStateKind::sent;
  } else if (row.state == "Sent \u2713") {
    row.state_kind = QueueRowStateKind::sent;
    row.verified = true;
  } else if (row.state == "Partially sent") {
    row.state_kind = QueueRowStateKind::partially_sent;
  } else if (row.state == "Send failed") {
    row.state_kind = QueueRowStateKind::failed;
  } else {
    row.state_kind = QueueRowStateKind::ready;
    row.state = "Ready";
  }
}

std::uint64_t order_from_id(const std::string& id) {
  std::uint64_t counter = 0;
  raise_runtime_id_counter_from_id(id, counter);
  return counter == 0 ? 0 : counter - 1;
}

struct ReadyRestoreWork {
  std::int64_t version = 1;
  std::string selected_id;
  std::set<std::string> seen_ids;
};

void decode_ready_output(ProductQtRuntimeService& service, const json& o, ReadyRestoreWork& work,
                         ProductGuiReadyRestoreIo& io) {
  const std::string id = restore_value_or<std::string>(o, "id", "");
  if (id.empty() || !work.seen_ids.insert(id).second) fail("Ready catalog has an empty or duplicate item identity.");
  raise_runtime_id_counter_from_id(id, service.outputs.next_ready_id);
  const auto paths = restore_value_or(o, "output_paths", std::vector<std::string>{});
  if (paths.empty()) fail("Ready output item has no expected file manifest.");
  const ProductGuiOutputAvailability availability = io.read([&] {
    return inspect_product_gui_output_manifest(paths, [&] {
      if (io.cancel_requested.load()) throw ProductGuiReadyRestoreIo::Cancelled{};
    });
  });

  ProductGuiQueueRowState row;
  row.id = id;
  row.title = restore_value_or<std::string>(o, "title", "");
  if (row.title.empty()) row.title = restore_value_or<std::string>(o, "preview_title", "");
  if (row.title.empty()) row.title = "RIP output";
  row.state = restore_value_or<std::string>(o, "state", "ready");
  if (o.is_object() && o.contains("state_code") && o.at("state_code").is_string()) {
    row.state_kind = dtf::qtui::queue_row_state_kind_from_code(o.at("state_code").get<std::string>());
    row.verified = restore_value_or(o, "verified", false);
  } else {
    legacy_state(row);
  }
  if (row.state.empty()) row.state = dtf::qtui::queue_row_state_default_text(row.state_kind);
  row.detail = restore_value_or<std::string>(o, "detail", "");
  row.kind = restore_value_or<std::string>(o, "kind", "");
  row.parent_id = restore_value_or<std::string>(o, "parent_id", "");
  row.order_index = restore_value_or<std::uint64_t>(o, "order_index", 0);
  if (row.order_index == 0) row.order_index = order_from_id(!row.parent_id.empty() ? row.parent_id : id);
  row.child_count = restore_value_or<std::int32_t>(o, "child_count", 0);
  row.expanded = restore_value_or(o, "expanded", false);
  row.progress_percent = 100;
  row.selected = id == work.selected_id;
  row.sendable = restore_value_or(o, "sendable", true);
  row.save_to_folder = restore_value_or(o, "save_to_folder", false);

  RuntimeRipOutputRecord record;
  record.output_paths = paths;
  record.preview_title = restore_value_or<std::string>(o, "preview_title", row.title);
  record.child_ids = restore_value_or(o, "child_ids", std::vector<std::string>{});
  record.record_kind = restore_value_or<std::string>(o, "record_kind", row.kind);
  record.record_parent_id = restore_value_or<std::string>(o, "record_parent_id", row.parent_id);
  record.order_index = row.order_index;
  record.prepared_for_tcp = restore_value_or(o, "prepared_for_tcp", row.sendable || row.save_to_folder);
  record.sendable = row.sendable;
  record.save_to_folder = row.save_to_folder;

  if (o.is_object() && o.contains("tavik_job")) {
    if (work.version != 3) fail(kTavikSnapshotInvalid);
    JobSettings job;
    try {
      dtf::job_session_detail::decode_document(o.at("tavik_job"), job);
    } catch (const std::exception& e) {
      fail(std::string(kTavikSnapshotInvalid) + e.what());
    }
    if (!dtf::is_tavik_device(job.device)) fail(kTavikSnapshotInvalid);
    record.tavik_job = std::move(job);
    const auto checksums = o.at("tavik_prn_sha256").get<std::map<std::string, std::string>>();
    runtime_validate_tavik_manifest(paths, checksums);
    record.tavik_prn_sha256 = checksums;
    const QueueRowStateKind restored = runtime_tavik_restored_state(row.state_kind);
    if (restored != row.state_kind) {
      row.state_kind = QueueRowStateKind::unknown;
      row.state = "Tavik printer state unknown; check before retry";
      row.detail = "The application stopped during a Tavik transfer. PRN retained. No automatic retry.";
      row.verified = false;
    }
  }

  const std::string root = restore_value_or<std::string>(o, "preview_store_root", "");
  if (!dtf::valid_working_folder_path(root)) fail("Invalid saved ready preview folder.");
  record.preview_store_root = root;
  record.preview_sheets = io.read([&] { return restore_runtime_rip_output_preview_store(id, root, io); });

  if (o.is_object() && o.contains("detail_kind")) {
    const json& kind = o.at("detail_kind");
    const std::string text = kind.is_string() ? kind.get<std::string>() : std::string();
    if (text == "status") {
      row.detail_kind = 0;
    } else if (text == "dimensions") {
      row.detail_kind = 1;
    } else {
      fail("Ready catalog detail kind is invalid.");
    }
  } else if (!row.detail.empty()) {
    for (const char* unit : {"in", "mm", "cm", "m"}) {
      if (row.detail == runtime_rip_output_print_size_detail(record.preview_sheets, unit)) {
        row.detail_kind = 1;
        break;
      }
    }
  }
  if (record.tavik_job && row.state_kind == QueueRowStateKind::unknown) {
    row.detail_kind = 0;
  } else if (row.detail_kind == 1) {
    const std::string text =
        runtime_rip_output_print_size_detail(record.preview_sheets, service.config.settings.display_units);
    if (!text.empty()) row.detail = text;
  }

  if (availability.missing_count > 0) {
    row.state = "Files unavailable";
    row.state_kind = QueueRowStateKind::failed;
    row.detail_kind = 0;
    row.detail = std::to_string(availability.missing_count) + " of " + std::to_string(paths.size()) +
                 " expected RIP files are unavailable. Complete manifest retained; restore access and retry. " +
                 availability.first_missing_path;
    service.state.append_log_line("[WARN] " + row.title + ": " + row.detail);
  }
  service.outputs.coordinator.append_output(std::move(row), std::move(record));
}

void report_catalog_failure(ProductQtRuntimeService& service, StartupRestoreNotice& notice, const std::string& message) {
  service.config.ready_catalog_autosave_allowed = false;
  service.state.append_log_line("[ERROR] " + message);
  const auto model =
      product_gui_event_error("product_gui_runtime.ready_catalog_restore_failed", "Ready catalog not restored", message);
  service.state.set_error(model);
  notice.failed(model);
}

void restore_catalog_document(ProductQtRuntimeService& service, const json& root, ProductGuiReadyRestoreIo& io) {
  if (!root.is_object()) fail("Unsupported or invalid Ready catalog schema.");
  if (root.contains("version") && !root.at("version").is_number_integer()) fail("Ready catalog version must be an integer.");
  ReadyRestoreWork work;
  const json& version = root.contains("version") ? root.at("version") : json(1);
  const bool in_range = version.is_number_unsigned() ? version.get<std::uint64_t>() >= 1 && version.get<std::uint64_t>() <= 3
                                                      : version.get<std::int64_t>() >= 1 && version.get<std::int64_t>() <= 3;
  if (!in_range || !root.contains("outputs") || !root.at("outputs").is_array()) {
    fail("Unsupported or invalid Ready catalog schema.");
  }
  work.version = version.get<std::int64_t>();
  ProductGuiOutputQueueCoordinator& coordinator = service.outputs.coordinator;
  coordinator.reset_ready_outputs();
  service.outputs.next_ready_id =
      std::max(service.outputs.next_ready_id, restore_value_or<std::uint64_t>(root, "next_id", service.outputs.next_ready_id));
  work.selected_id = restore_value_or<std::string>(root, "selected_id", "");
  for (const json& output : root.at("outputs")) decode_ready_output(service, output, work, io);

  const bool changed = repair_runtime_rip_output_group_children(service);
  runtime_sort_output_queue_rows_by_live_order(coordinator.rows);
  if (!coordinator.rows.empty()) {
    service.state.outputs_available = true;
    std::string selected;
    for (const ProductGuiQueueRowState& row : coordinator.rows) {
      if (row.selected) {
        selected = row.id;
        break;
      }
    }
    service.state.selection.ready_output_id = selected;
    service.state.selection.ready_output_ids.clear();
    if (!selected.empty()) service.state.selection.ready_output_ids.insert(selected);
    ++service.state.queue_revision;
  }
  sync_runtime_ready_output_actions_for_output_mode(service, false);
  if (changed) {
    io.begin_catalog_commit(service.query_language());
    persist_runtime_ready_rip_outputs_state(service);
  }
}

}  // namespace

ProductGuiOutputAvailability inspect_product_gui_output_manifest(const std::vector<std::string>& paths,
                                                                 const std::function<void()>& per_file) {
  ProductGuiOutputAvailability availability;
  for (const std::string& path : paths) {
    if (per_file) per_file();
    if (runtime_source_path_exists_for_restore(path)) continue;
    if (availability.missing_count++ == 0) availability.first_missing_path = path;
  }
  availability.complete = availability.missing_count == 0;
  return availability;
}

void runtime_validate_tavik_manifest(const std::vector<std::string>& paths,
                                     const std::map<std::string, std::string>& checksums) {
  if (paths.empty() || checksums.size() != paths.size()) {
    throw std::invalid_argument("Incomplete Tavik generation checksum manifest.");
  }
  std::set<std::string> seen;
  for (const std::string& path : paths) {
    auto it = checksums.find(path);
    const bool well_formed =
        it != checksums.end() && it->second.size() == 64 &&
        std::all_of(it->second.begin(), it->second.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (path.empty() || !seen.insert(path).second || !well_formed) {
      throw std::invalid_argument("Invalid Tavik generation checksum manifest; regenerate this output.");
    }
  }
}

QueueRowStateKind runtime_tavik_restored_state(QueueRowStateKind kind) {
  if (kind == QueueRowStateKind::waiting || kind == QueueRowStateKind::sending || kind == QueueRowStateKind::cancelling) {
    return QueueRowStateKind::unknown;
  }
  return kind;
}

void runtime_sort_output_queue_rows_by_live_order(std::vector<ProductGuiQueueRowState>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const ProductGuiQueueRowState& a, const ProductGuiQueueRowState& b) {
    return a.order_index < b.order_index;
  });
}

void restore_ready_outputs_from(ProductQtRuntimeService& service, const std::string& path, ProductGuiReadyRestoreIo& io) {
  bool& allowed = service.config.ready_catalog_autosave_allowed;
  if (path.empty()) {
    allowed = false;
    return;
  }
  StartupRestoreNotice notice;
  notice.scope = 1;
  notice.data_path = path;
  const dtf::SessionRecoveryState recovery = io.read([&] { return dtf::inspect_session_recovery(path); });
  const std::string source = resolve_startup_restore_source(service, path, allowed, notice, &recovery);
  if (!source.empty()) {
    json root;
    std::string error;
    bool not_found = false;
    const bool ok = io.read([&] { return dtf::parse_json_file_bounded(source, kStartupRestoreByteCap, root, &error, &not_found); });
    if (!ok && !not_found) {
      report_catalog_failure(
          service, notice,
          "Ready output catalog could not be restored; its original file is preserved and automatic overwrite is "
          "disabled. No print files were deleted by this restore attempt. Check the output folder before preparing "
          "or sending jobs again. " +
              error);
    } else if (ok) {
      try {
        restore_catalog_document(service, root, io);
      } catch (const std::exception& e) {
        service.outputs.coordinator.reset_ready_outputs();
        report_catalog_failure(service, notice,
                               std::string("Ready output catalog could not be restored; automatic overwrite disabled. "
                                           "This restore attempt did not delete print files. ") +
                                   e.what());
      }
    }
  }
  if (notice.state != 0 || notice.recovery_pending) service.config.startup_notices.push_back(std::move(notice));
}

void restore_runtime_ready_rip_outputs_state(ProductQtRuntimeService& service) {
  ProductGuiReadyRestoreIo io(service.query_language());
  const std::string path = io.read([&] { return runtime_ready_rip_output_state_path(service); });
  restore_ready_outputs_from(service, path, io);
}

}  // namespace dtf::gui::runtime

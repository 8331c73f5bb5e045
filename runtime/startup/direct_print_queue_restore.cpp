// Brings the saved Direct Print queue back at start-up, stopped. Every job
// is checked again against what exists now: jobs that cannot be trusted are
// dropped one by one (never the whole queue for one bad item), jobs whose
// file vanished are marked failed. Ids and paths from the file are outside
// input: an id must be a plain name, since it names a folder of the queue's
// own storage, and only files inside that storage or owned by a restored
// ready output are linked or released.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files/json_file.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/outputs/retained_outputs.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/startup/ready_output_preview_store.h"
#include "runtime/startup/startup_restores.h"
#include "runtime/startup/startup_restores_internal.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {
namespace {

using nlohmann::json;
using dtf::qtui::QueueRowStateKind;
namespace fs = std::filesystem;

constexpr const char* kWaitingDetail = "Waiting in Direct Print queue.";
constexpr const char* kNotRestored = "[WARN] Direct Print queue was not restored: ";

fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  return ec ? fs::path() : real;
}

bool resolves_inside(const fs::path& path, const fs::path& root) {
  const fs::path real = resolved(path);
  const fs::path real_root = resolved(root);
  return !real.empty() && !real_root.empty() && path_lies_under(real, real_root);
}

struct QueueRestoreContext {
  ProductQtRuntimeService& service;
  std::vector<fs::path> retained_roots;  // the queue's own storage folders
  std::vector<std::string> links_made;  // retained during this restore
  bool changed = false;
};

// The restored ready output that owns the path (compared after resolving
// links), with the path's position in its file list.
bool locate_canonical_output_path(const ProductQtRuntimeService& service, const std::string& path, std::string& id,
                                  std::size_t& position) {
  const fs::path wanted = resolved(fs::u8path(path));
  if (wanted.empty()) return false;
  for (const auto& [output_id, record] : service.outputs.coordinator.records) {
    for (std::size_t i = 0; i < record.output_paths.size(); ++i) {
      if (resolved(fs::u8path(record.output_paths[i])) == wanted) {
        id = output_id;
        position = i;
        return true;
      }
    }
  }
  return false;
}

bool in_queue_storage(const QueueRestoreContext& context, const std::string& path) {
  return std::any_of(context.retained_roots.begin(), context.retained_roots.end(),
                     [&](const fs::path& root) { return resolves_inside(fs::u8path(path), root); });
}

bool release_retained(QueueRestoreContext& context, RuntimeDirectPrintQueueItem& item) {
  if (item.retained_output_path.empty()) return true;
  std::string error;
  if (!in_queue_storage(context, item.retained_output_path) ||
      !dtf::gui::release_retained_direct_print_output(fs::u8path(item.retained_output_path), &error)) {
    if (error.empty()) error = "the file lies outside the Direct Print queue storage";
    context.service.state.append_log_line("[WARN] Direct Print queue file could not be released: " + error);
    return false;
  }
  item.retained_output_path.clear();
  return true;
}

void rebind_print_job(QueueRestoreContext& context, RuntimeDirectPrintQueueItem& item, bool& available) {
  const ProductGuiOutputQueueCoordinator& outputs = context.service.outputs.coordinator;
  const RuntimeRipOutputRecord* record = nullptr;
  std::size_t position = 0;
  auto known = outputs.records.find(item.source_output_id);
  if (known != outputs.records.end()) {
    const auto& paths = known->second.output_paths;
    auto at = std::find(paths.begin(), paths.end(), item.output_path);
    if (at != paths.end()) {
      record = &known->second;
      position = static_cast<std::size_t>(at - paths.begin());
    }
  }
  if (record == nullptr) {
    std::string found;
    if (locate_canonical_output_path(context.service, item.output_path, found, position)) {
      record = &outputs.records.at(found);
      if (found != item.source_output_id) {
        item.source_output_id = found;
        context.changed = true;
      }
    }
  }
  if (record != nullptr) {
    if (record->preview_sheets.size() == record->output_paths.size() && position < record->preview_sheets.size()) {
      item.preview_sheets = {record->preview_sheets[position]};
    } else {
      item.preview_sheets = record->preview_sheets;
    }
  }

  // A retained path from the file counts only inside the queue's storage.
  if (!item.retained_output_path.empty() && !in_queue_storage(context, item.retained_output_path)) {
    item.retained_output_path.clear();
  }
  available = runtime_source_path_exists_for_restore(item.retained_output_path);
  // Only a file a restored ready output owns is linked into the queue again.
  if (item.state == QueueRowStateKind::queued && !available && record != nullptr &&
      runtime_source_path_exists_for_restore(item.output_path)) {
    const auto retained = dtf::gui::retain_ready_output_for_direct_print(fs::u8path(item.output_path), item.id);
    if (retained.ok) {
      item.retained_output_path = retained.retained_path.string();
      context.links_made.push_back(item.retained_output_path);
      context.changed = true;
      available = true;
    }
  }
}

// Throws (a wrong JSON type) or returns false to reject; the caller counts it.
bool decode_queue_item(QueueRestoreContext& context, const json& entry, std::int64_t version,
                       std::set<std::string>& seen, RuntimeDirectPrintQueueItem& item) {
  if (!entry.is_object()) return false;
  const std::string kind = version >= 2 ? restore_value_or<std::string>(entry, "kind", "print") : "print";
  if (kind == "print") {
    item.kind = RuntimeDirectPrintJobKind::print;
  } else if (kind == "media_feed") {
    item.kind = RuntimeDirectPrintJobKind::media_feed;
  } else if (kind == "nozzle_check") {
    item.kind = RuntimeDirectPrintJobKind::nozzle_check;
  } else {
    return false;
  }
  item.id = restore_value_or<std::string>(entry, "id", "");
  item.source_output_id = restore_value_or<std::string>(entry, "source_output_id", "");
  item.title = restore_value_or<std::string>(entry, "title", "");
  item.output_path = restore_value_or<std::string>(entry, "output_path", "");
  item.retained_output_path = version == 3 ? restore_value_or<std::string>(entry, "retained_output_path", "") : "";
  item.order_index = restore_value_or<std::uint64_t>(entry, "order_index", 0);
  if (!plain_path_component(item.id) || item.order_index == 0 ||
      (item.kind == RuntimeDirectPrintJobKind::print && item.output_path.empty()) || !seen.insert(item.id).second) {
    return false;
  }
  QueueRowStateKind state = dtf::qtui::queue_row_state_kind_from_code(restore_value_or<std::string>(entry, "state_code", ""));
  switch (state) {
    case QueueRowStateKind::unknown:
    case QueueRowStateKind::waiting:
    case QueueRowStateKind::sending:
    case QueueRowStateKind::partially_sent:
      return false;
    case QueueRowStateKind::running:
    case QueueRowStateKind::ready:
    case QueueRowStateKind::cancelling:
      state = QueueRowStateKind::queued;
      break;
    default:
      break;
  }
  item.state = state;
  item.state_text = restore_value_or<std::string>(entry, "state", dtf::qtui::queue_row_state_default_text(state));
  item.detail = restore_value_or<std::string>(entry, "detail", "");
  item.passes_accepted = restore_value_or<std::uint32_t>(entry, "passes_accepted", 0);
  item.passes_total = restore_value_or<std::uint32_t>(entry, "passes_total", 0);
  item.completed_length_mm = restore_value_or(entry, "completed_length_mm", 0.0);
  item.total_length_mm = restore_value_or(entry, "total_length_mm", 0.0);
  item.print_width_mm = restore_value_or(entry, "print_width_mm", 0.0);
  item.feed_distance_m = restore_value_or(entry, "feed_distance_m", 0.0);
  item.feed_speed_m_per_hour = restore_value_or(entry, "feed_speed_m_per_hour", 0.0);
  if (item.kind == RuntimeDirectPrintJobKind::nozzle_check) {
    const double d = item.feed_distance_m;
    if (!(std::isfinite(item.feed_speed_m_per_hour) && item.feed_speed_m_per_hour > 0.0) ||
        !(d == 0.04 || d == 0.03 || d == 0.01)) {
      return false;
    }
    if (state == QueueRowStateKind::queued) item.feed_distance_m = 0.03;
    const UiLanguage language =
        resolve_effective_ui_language(ui_language_from_string(context.service.config.settings.ui_language));
    item.title = ui_text(UiTextKey::DirectPrintNozzleCheck, language);
  } else if (item.kind == RuntimeDirectPrintJobKind::media_feed) {
    if (!(std::isfinite(item.feed_distance_m) && item.feed_distance_m > 0.0 && std::isfinite(item.feed_speed_m_per_hour) &&
          item.feed_speed_m_per_hour > 0.0)) {
      return false;
    }
  }
  item.physical_progress_valid = restore_value_or(entry, "physical_progress_valid", false);
  item.remaining_region_boundary_confirmed = restore_value_or(entry, "remaining_region_boundary_confirmed", false);
  const bool region = restore_value_or(entry, "region_enabled", false);
  const double top = restore_value_or(entry, "region_top_fraction", 0.0);
  const double bottom = restore_value_or(entry, "region_bottom_fraction", 1.0);
  if (!std::isfinite(top) || !std::isfinite(bottom) || top < 0.0 || bottom > 1.0 || !(bottom > top)) return false;
  item.region_enabled = region && (top > 1e-9 || bottom < 0.999999999);
  item.region_top_fraction = item.region_enabled ? top : 0.0;
  item.region_bottom_fraction = item.region_enabled ? bottom : 1.0;
  if (!item.region_enabled && item.detail == "Print region selected.") item.detail = kWaitingDetail;

  bool available = true;
  if (item.kind == RuntimeDirectPrintJobKind::print) rebind_print_job(context, item, available);
  if (item.state == QueueRowStateKind::queued && available) {
    item.state_text = "Waiting";
    item.detail = kWaitingDetail;
    item.physical_progress_valid = false;
    item.remaining_region_boundary_confirmed = false;
    item.passes_accepted = 0;
    item.passes_total = 0;
    item.completed_length_mm = 0.0;
    item.total_length_mm = 0.0;
    item.print_width_mm = 0.0;
  } else if (item.state == QueueRowStateKind::queued) {
    item.state = QueueRowStateKind::failed;
    item.state_text = "Failed";
    item.detail = "The queued ready file is no longer available; transmission was not started.";
  } else if (!item.retained_output_path.empty()) {
    if (release_retained(context, item)) context.changed = true;
  }
  return true;
}

void restore_queue_document(QueueRestoreContext& context, const json& root) {
  ProductQtRuntimeService& service = context.service;
  DirectPrintRuntimeState& dp = service.direct_print;
  const std::int64_t version = root.at("version").get<std::int64_t>();
  const json items = restore_value_or(root, "items", json::array());
  if (!items.is_array()) {
    dp.queue_autosave_allowed = false;
    service.state.append_log_line(std::string(kNotRestored) + "invalid item list.");
    return;
  }
  std::set<std::string> seen;
  std::vector<RuntimeDirectPrintQueueItem> restored;
  std::size_t rejected = 0;
  for (const json& entry : items) {
    RuntimeDirectPrintQueueItem item;
    const std::size_t links_before = context.links_made.size();
    bool accepted = false;
    try {
      accepted = decode_queue_item(context, entry, version, seen, item);
    } catch (const std::exception&) {
      accepted = false;
    }
    if (accepted) {
      restored.push_back(std::move(item));
      continue;
    }
    ++rejected;
    // A link made for an item that was then rejected belongs to nobody.
    for (std::size_t i = links_before; i < context.links_made.size(); ++i) {
      dtf::gui::release_retained_direct_print_output(fs::u8path(context.links_made[i]));
    }
    context.links_made.resize(links_before);
  }
  std::stable_sort(restored.begin(), restored.end(),
                   [](const auto& a, const auto& b) { return a.order_index < b.order_index; });
  const std::uint64_t next_item_id = std::max(dp.next_item_id, restore_value_or<std::uint64_t>(root, "next_item_id", dp.next_item_id));
  std::uint64_t next_order = std::max(dp.next_order, restore_value_or<std::uint64_t>(root, "next_order", dp.next_order));
  for (const auto& item : restored) {
    if (item.order_index != std::numeric_limits<std::uint64_t>::max()) next_order = std::max(next_order, item.order_index + 1);
  }
  std::vector<std::string> selection;
  const auto names_job = [&](const std::string& id) {
    return std::any_of(restored.begin(), restored.end(), [&](const auto& item) { return item.id == id; });
  };
  if (root.contains("selected_ids") && root.at("selected_ids").is_array()) {
    for (const json& id : root.at("selected_ids")) {
      if (id.is_string() && names_job(id.get<std::string>()) &&
          std::find(selection.begin(), selection.end(), id.get<std::string>()) == selection.end()) {
        selection.push_back(id.get<std::string>());
      }
    }
  }
  if (selection.empty()) {
    const std::string single = restore_value_or<std::string>(root, "selected_id", "");
    if (names_job(single)) selection.push_back(single);
  }

  // Nothing above can fail any more: install.
  dp.items = std::move(restored);
  dp.next_item_id = next_item_id;
  dp.next_order = next_order;
  context.links_made.clear();
  if (!selection.empty()) {
    service.state.selection.clear_preparation();
    service.state.selection.clear_ready_output();
    for (auto& row : service.state.queue_rows) row.selected = false;
    for (auto& row : service.outputs.coordinator.rows) row.selected = false;
    show_direct_print_item(service, *find_direct_print_item(service, selection.front()), false);
    dp.selected_id = selection.front();
    dp.selected_ids = selection;
  }
  dp.selected_item_started = false;
  if (!dp.items.empty()) {
    service.state.append_log_line("[INFO] Restored " + std::to_string(dp.items.size()) +
                                  " Direct Print queue job(s); printing remains stopped.");
    ++service.state.queue_revision;
  }
  if (rejected != 0) {
    service.state.append_log_line("[WARN] Rejected " + std::to_string(rejected) +
                                  " invalid persisted Direct Print queue item(s).");
  }
  if (context.changed) persist_runtime_direct_print_queue_state(service);
}

}  // namespace

void restore_direct_print_queue_from(ProductQtRuntimeService& service, const std::string& path) {
  DirectPrintRuntimeState& dp = service.direct_print;
  json root;
  std::string error;
  bool not_found = false;
  if (!dtf::parse_json_file_bounded(path, kStartupRestoreByteCap, root, &error, &not_found)) {
    if (not_found) return;
    // The file is left as it is, and not replaced by an empty queue.
    dp.queue_autosave_allowed = false;
    service.state.append_log_line(kNotRestored + error);
    return;
  }
  const auto supported = [&] {
    if (!root.is_object() || !root.contains("version") || !root.at("version").is_number_integer()) return false;
    const json& v = root.at("version");
    return v.is_number_unsigned() ? v.get<std::uint64_t>() >= 1 && v.get<std::uint64_t>() <= 3
                                  : v.get<std::int64_t>() >= 1 && v.get<std::int64_t>() <= 3;
  };
  if (!supported()) {
    dp.queue_autosave_allowed = false;
    service.state.append_log_line(std::string(kNotRestored) + "unsupported state format.");
    return;
  }
  QueueRestoreContext context{service,
                              {dtf::gui::direct_print_queue_retained_root({}),
                               dtf::gui::direct_print_queue_retained_root(ready_rip_output_catalog_dir())},
                              {},
                              false};
  try {
    restore_queue_document(context, root);
  } catch (const std::exception& e) {
    for (const std::string& link : context.links_made) {
      dtf::gui::release_retained_direct_print_output(fs::u8path(link));
    }
    dp.items.clear();
    dp.selected_id.clear();
    dp.selected_ids.clear();
    dp.selected_item_started = false;
    dp.queue_autosave_allowed = false;
    service.state.append_log_line(kNotRestored + std::string(e.what()));
  }
}

void restore_runtime_direct_print_queue_state(ProductQtRuntimeService& service) {
  restore_direct_print_queue_from(service, (ready_rip_output_catalog_dir() / "direct_print_queue.json").string());
}

}  // namespace dtf::gui::runtime

#include "runtime/workspace/move_to_new_nest.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "nesting/output_naming/gang_sheet_titles.h"
#include "platform/paths/platform_paths.h"
#include "runtime/host/platform_services.h"
#include "runtime/preview/preview_rebuild_from_selection.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/nest_moves.h"
#include "runtime/workspace/perf_telemetry.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_id_transfer.h"
#include "runtime/workspace/row_removal.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::PreparationRow;

struct TitleReservation {
  std::string title;
  std::string error;
};

// The highest gang-sheet number today's titles already use, among the nests
// and the ready outputs (their children excepted).
std::uint32_t highest_used_ordinal(const ProductQtRuntimeService& service, const std::string& title_date) {
  std::uint32_t highest = 0;
  const auto consider = [&](const std::string& title) {
    if (const std::optional<std::uint32_t> ordinal = gang_sheet_ordinal_for_title(title, title_date)) {
      highest = std::max(highest, *ordinal);
    }
  };
  for (const PreparationRow& row : service.workspace.rows) {
    if (row.kind == "nest") consider(row.title);
  }
  for (const auto& [id, record] : service.outputs.coordinator.records) {
    if (record.record_kind != "rip_output_child") consider(record.preview_title);
  }
  return highest;
}

TitleReservation reserve_title(const ProductQtRuntimeService& service) {
  const GangSheetDate date = local_gang_sheet_date(std::chrono::system_clock::now());
  const PlatformPathResult folder = platform_user_config_dir(RipSettings::app_config_dir_name());
  if (!folder.ok || folder.path.empty()) {
    std::string error = "ZUVRA user configuration directory is unavailable";
    if (!folder.message.empty()) error += ": " + folder.message;
    return {{}, std::move(error)};
  }
  GangSheetSequenceRequest request;
  request.state_dir = (std::filesystem::path(folder.path) / "gangsheet_sequence").string();
  request.local_date = date.local_date;
  request.title_date = date.title_date;
  request.highest_used_ordinal = highest_used_ordinal(service, date.title_date);
  GangSheetSequenceResult result = reserve_next_gang_sheet_title(request);
  if (!result.ok) return {{}, std::move(result.error)};
  return {std::move(result.title), {}};
}

}  // namespace

std::vector<std::string> move_file_rows_to_new_nest(ProductQtRuntimeService& service,
                                                    const std::vector<std::string>& ids, const std::string& title,
                                                    bool expanded, bool refresh_preview) {
  if (ids.empty()) return {};
  const auto started = std::chrono::steady_clock::now();
  std::vector<PreparationRow>& rows = service.workspace.rows;
  const std::size_t rows_before = rows.size();
  std::string nest_mode = service.state.settings_bridge.nest_mode;
  if (nest_mode.empty()) nest_mode = "box";

  std::unordered_map<std::string, std::size_t> position;
  position.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) position.emplace(ids[i], i);
  const auto movable = [&](const PreparationRow& row) { return row.kind == "file" && position.count(row.id) != 0; };
  if (std::none_of(rows.begin(), rows.end(), movable)) return {};

  std::string nest_title = title;
  if (nest_title.empty()) {
    TitleReservation reservation = reserve_title(service);
    if (reservation.title.empty()) {
      const std::string error =
          reservation.error.empty() ? std::string("unknown persistent storage error") : reservation.error;
      service.state.append_log_line("GangSheet creation failed: " + error);
      product_gui_platform_services().show_message(
          {0, "Cannot create GangSheet",
           "ZUVRA could not reserve a unique GangSheet number for today.\n\n" + error + "\n\nNo files were moved.",
           ProductGuiDialogIcon::error});
      return {};
    }
    nest_title = std::move(reservation.title);
  }

  const std::string nest_key = std::to_string(service.workspace.next_id++);
  const std::string nest_id = "nest:" + nest_key;
  std::vector<PreparationRow> kept;
  kept.reserve(rows.size());
  std::vector<std::optional<PreparationRow>> slots(ids.size());
  std::vector<dtf::qtui::PreparationNestMoveIdChange> changes;
  changes.reserve(ids.size());
  for (PreparationRow& row : rows) {
    if (!movable(row)) {
      kept.push_back(std::move(row));
      continue;
    }
    PreparationRow moved = std::move(row);
    const std::string old_id = moved.id;
    moved.id = "nestfile:" + nest_key + ":" + old_id;
    moved.parent_id = nest_id;
    moved.kind = "nest_file";
    moved.nest_mode = nest_mode;
    moved.can_edit_single_copy = false;
    moved.edit_single_copy_active = false;
    moved.warning_badge = false;
    changes.push_back({old_id, moved.id});
    slots[position.at(old_id)] = std::move(moved);
  }
  transfer_runtime_row_state_ids(service, changes);

  std::vector<PreparationRow> moved_rows;
  moved_rows.reserve(ids.size());
  std::vector<std::string> result;
  result.reserve(ids.size());
  for (std::optional<PreparationRow>& slot : slots) {
    if (!slot) continue;
    result.push_back(slot->id);
    moved_rows.push_back(std::move(*slot));
  }
  rows = std::move(kept);
  dtf::qtui::normalize_preparation_rows_nests_first(rows);

  PreparationRow nest;
  nest.id = nest_id;
  nest.kind = "nest";
  nest.title = nest_title;
  nest.subtitle = nest_mode;
  nest.nest_mode = nest_mode;
  nest.warning_badge = false;
  nest.expanded = expanded;
  const auto first_file =
      std::find_if(rows.begin(), rows.end(), [](const PreparationRow& row) { return row.kind == "file"; });
  const std::size_t insert_index = static_cast<std::size_t>(first_file - rows.begin());
  auto at = rows.insert(first_file, std::move(nest));
  rows.insert(at + 1, std::make_move_iterator(moved_rows.begin()), std::make_move_iterator(moved_rows.end()));
  refresh_nest_row_counts(service);

  service.state.selection.replace_preparation({nest_id}, nest_id, {}, false);
  service.state.selection.clear_ready_output();
  if (refresh_preview) rebuild_preview_from_selection(service);

  const auto elapsed = std::chrono::steady_clock::now() - started;
  if (elapsed > std::chrono::nanoseconds(24'999'999) || ids.size() > 24) {
    append_runtime_perf_telemetry_line(
        "event=move_files_to_nest ms=" +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) +
        " requested=" + std::to_string(ids.size()) + " moved=" + std::to_string(result.size()) +
        " before_rows=" + std::to_string(rows_before) + " after_rows=" + std::to_string(rows.size()) +
        " insert_index=" + std::to_string(insert_index) + " expanded=" + (expanded ? "1" : "0") +
        " refresh_preview=" + (refresh_preview ? "1" : "0"));
  }
  return result;
}

}  // namespace dtf::gui::runtime

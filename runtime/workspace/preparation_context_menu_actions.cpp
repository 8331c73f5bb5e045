#include "runtime/workspace/preparation_context_menu_actions.h"

#include <algorithm>
#include <set>

#include "runtime/host/dialog_hooks.h"
#include "runtime/host/window_posting.h"
#include "runtime/preview/preview_rebuild_from_selection.h"
#include "runtime/rip/send_to_rip.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/job_settings_override.h"
#include "runtime/workspace/move_to_new_nest.h"
#include "runtime/workspace/nest_structure_edits.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/quantity_size_actions.h"
#include "runtime/workspace/row_removal.h"
#include "runtime/workspace/selection_routing.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::PreparationRow;
using MenuKind = PreparationContextMenuRequest::Kind;

// Entry values the menus answer with.
constexpr std::int32_t kFileJobSettings = 997;
constexpr std::int32_t kFileEditSize = 998;
constexpr std::int32_t kFileRemove = 999;
constexpr std::int32_t kFileAddToNest = 1000;
constexpr std::int32_t kNestJobSettings = 11;
constexpr std::int32_t kNestUngroup = 12;
constexpr std::int32_t kNestDelete = 13;
constexpr std::int32_t kNestEditSizes = 14;
constexpr std::int32_t kNestSendToRip = 15;
constexpr std::int32_t kNestFileRemoveFromNest = 1;
constexpr std::int32_t kNestFileDelete = 2;
constexpr std::int32_t kNestFileEditSize = 3;

void edit_size(ProductQtRuntimeService& service, const std::string& primary, std::vector<std::string> targets,
               const dtf::qtui::UiWindowContext& context) {
  ProductGuiSideEffectPlan plan;
  plan.family = ProductGuiSideEffectFamily::quantity_size_line;
  plan.operation = ProductGuiSideEffectOperation::edit_size;
  plan.row_id = primary;
  plan.scope_id = primary;
  plan.row_ids = std::move(targets);
  apply_quantity_size_side_effect(service, plan, context);
}

std::vector<std::string> loose_files_or_row(const ProductQtRuntimeService& service,
                                            const std::vector<std::string>& targets, const std::string& row_id) {
  std::vector<std::string> ids = selected_loose_file_ids_from(service, targets);
  if (ids.empty()) ids.push_back(row_id);
  return ids;
}

void act_on_file_menu(ProductQtRuntimeService& service, const std::string& row_id,
                      const std::vector<std::string>& targets, PreparationContextMenuRequest request,
                      const dtf::qtui::UiWindowContext& context) {
  std::vector<std::string> nest_ids;
  for (const PreparationRow& row : service.workspace.rows) {
    if (row.kind != "nest") continue;
    nest_ids.push_back(row.id);
    request.nest_captions.push_back(row.title);
  }
  const PreparationContextMenuChoice choice = show_preparation_context_menu_popup(request);
  switch (choice.value) {
    case kFileJobSettings:
      show_job_settings_for_row(service, row_id, context);
      break;
    case kFileEditSize:
      edit_size(service, row_id, targets, context);
      break;
    case kFileRemove:
      remove_preparation_rows(service, loose_files_or_row(service, targets, row_id), "manual remove", true);
      rebuild_preview_from_selection(service);
      break;
    case kFileAddToNest: {
      if (!choice.picked_index) break;
      const std::vector<std::string> ids = loose_files_or_row(service, targets, row_id);
      // The last entry, after the nests, makes a new nest.
      if (*choice.picked_index < nest_ids.size()) {
        move_preparation_items(service, ids, nest_ids[*choice.picked_index]);
      } else if (*choice.picked_index == nest_ids.size()) {
        move_file_rows_to_new_nest(service, ids, "", true, true);
      }
      break;
    }
    default:
      break;
  }
}

void act_on_nest_menu(ProductQtRuntimeService& service, const std::string& row_id,
                      const PreparationContextMenuRequest& request, const dtf::qtui::UiWindowContext& context) {
  switch (show_preparation_context_menu_popup(request).value) {
    case kNestJobSettings:
      show_job_settings_for_row(service, row_id, context);
      break;
    case kNestUngroup:
      ungroup_nest_row(service, row_id);
      break;
    case kNestDelete:
      remove_preparation_row(service, row_id, "manual remove", true);
      rebuild_preview_from_selection(service);
      break;
    case kNestEditSizes: {
      std::vector<std::string> files;
      for (const PreparationRow& row : service.workspace.rows) {
        if (row.kind == "nest_file" && row.parent_id == row_id) files.push_back(row.id);
      }
      if (files.empty()) {
        runtime_command_failed(service, "Edit Sizes requires at least one file in the nest.",
                               "product_gui_runtime.nest_edit_sizes_empty");
      } else {
        const std::string primary = files.front();
        edit_size(service, primary, std::move(files), context);
      }
      break;
    }
    case kNestSendToRip:
      send_to_rip_with_result(service, {row_id}, context);
      break;
    default:
      break;
  }
}

void act_on_nest_file_menu(ProductQtRuntimeService& service, const std::string& row_id,
                           const std::vector<std::string>& targets, const PreparationContextMenuRequest& request,
                           const dtf::qtui::UiWindowContext& context) {
  switch (show_preparation_context_menu_popup(request).value) {
    case kNestFileRemoveFromNest:
      remove_preparation_row_from_nest(service, row_id);
      rebuild_preview_from_selection(service);
      break;
    case kNestFileDelete:
      remove_preparation_row(service, row_id, "manual remove", true);
      rebuild_preview_from_selection(service);
      break;
    case kNestFileEditSize:
      edit_size(service, row_id, targets, context);
      break;
    default:
      break;
  }
}

}  // namespace

std::vector<std::string> selected_loose_file_ids_from(const ProductQtRuntimeService& service,
                                                      const std::vector<std::string>& ids) {
  std::vector<std::string> files;
  std::set<std::string> seen;
  for (const std::string& id : ids) {
    const PreparationRow* row = find_preparation_row_const(service, id);
    if (row != nullptr && row->kind == "file" && seen.insert(id).second) files.push_back(id);
  }
  return files;
}

void show_preparation_context_menu(ProductQtRuntimeService& service, const std::string& row_id,
                                   std::vector<std::string> selected_ids, std::int32_t global_x, std::int32_t global_y,
                                   std::uint64_t window_id) {
  const dtf::qtui::UiWindowContext context = dtf::qtui::make_runtime_parent(window_id);
  const bool clicked_outside_selection =
      !row_id.empty() && std::find(selected_ids.begin(), selected_ids.end(), row_id) == selected_ids.end();
  const std::vector<std::string> targets = clicked_outside_selection ? std::vector<std::string>{row_id} : selected_ids;
  select_preparation_with_result(service, targets, context);
  if (row_id.empty()) return;
  const PreparationRow* row = find_preparation_row_const(service, row_id);
  if (row == nullptr) return;

  PreparationContextMenuRequest request;
  request.global_x = global_x;
  request.global_y = global_y;
  request.language = runtime_effective_language(service);
  if (row->kind == "file") {
    request.kind = MenuKind::files;
    act_on_file_menu(service, row_id, targets, request, context);
  } else if (row->kind == "nest") {
    request.kind = MenuKind::nest_header;
    act_on_nest_menu(service, row_id, request, context);
  } else if (row->kind == "nest_file") {
    request.kind = MenuKind::nest_file;
    act_on_nest_file_menu(service, row_id, targets, request, context);
  }
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
}

}  // namespace dtf::gui::runtime

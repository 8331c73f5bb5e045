#include "runtime/workspace/preparation_rows.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "core/foundation/filename_copy_markers.h"
#include "runtime/preview/file_preview_queue.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/file_preview_meta.h"

namespace dtf::gui::runtime {
namespace {

constexpr std::string_view kNestPrefix = "nest:";
constexpr int kMaxCopies = 999999;

template <typename Rows>
auto* find_in(Rows& rows, std::string_view id) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const dtf::qtui::PreparationRow& row) { return row.id == id; });
  return it == rows.end() ? nullptr : &*it;
}

}  // namespace

const dtf::qtui::PreparationRow* find_preparation_row_const(const ProductQtRuntimeService& service,
                                                            std::string_view id) {
  return find_in(service.workspace.rows, id);
}

dtf::qtui::PreparationRow* find_preparation_row(ProductQtRuntimeService& service, std::string_view id) {
  return find_in(service.workspace.rows, id);
}

std::string nest_key_from_row_id(std::string_view id) {
  if (id.substr(0, kNestPrefix.size()) == kNestPrefix) return std::string(id.substr(kNestPrefix.size()));
  return std::string(id);
}

std::string nested_source_id_from_row_id(std::string_view row_id, std::string_view parent_id) {
  const std::string prefix = "nestfile:" + nest_key_from_row_id(parent_id) + ":";
  if (row_id.substr(0, prefix.size()) == prefix) return std::string(row_id.substr(prefix.size()));
  return std::string(row_id);
}

void mark_preparation_row_active_rip(ProductQtRuntimeService& service, const std::string& row_id, bool active) {
  if (row_id.empty()) return;
  if (active) {
    service.rip.active_sources.row_ids().insert(row_id);
  } else {
    service.rip.active_sources.row_ids().erase(row_id);
  }
}

std::string runtime_path_title(const std::string& path) {
  if (path.empty()) return "Untitled";
  try {
    std::string name = std::filesystem::path(path).filename().string();
    if (!name.empty()) return name;
  } catch (...) {
  }
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string add_runtime_import_file_row(ProductQtRuntimeService& service, const FileImportSpec& spec) {
  if (spec.page_count == 0 || spec.page_index >= spec.page_count) {
    throw std::invalid_argument("Import page metadata is incomplete; no row was added.");
  }
  const ImportState& import = service.import;
  // Rows of the import being applied follow the settings it was started
  // with, so a settings change mid-import does not split it.
  const bool from_snapshot = import.applying && import.settings_snapshot.has_value();
  const RipSettings& settings = from_snapshot ? *import.settings_snapshot : service.config.settings;
  std::string nest_mode = from_snapshot ? import.nest_mode : service.state.settings_bridge.nest_mode;
  if (nest_mode.empty()) nest_mode = "box";

  dtf::qtui::PreparationRow row;
  row.id = "file:" + std::to_string(service.workspace.next_id++);
  row.kind = "file";
  row.title = !spec.display_name.empty() ? spec.display_name : runtime_path_title(spec.path);
  row.subtitle = spec.path;
  row.thumbnail_path = spec.path;
  row.page_index = spec.page_index;
  row.page_count = spec.page_count;
  row.copies_text = "1 copy";
  row.size_text = "Loading...";
  row.nest_mode = std::move(nest_mode);
  row.warning_badge = false;
  row.quantity = 1;
  if (const std::optional<int> copies = parse_filename_copies(row.title, settings.filename_copies, 1, kMaxCopies)) {
    row.quantity = std::max(*copies, 1);
  }
  dtf::gui::refresh_runtime_row_policy(row);
  const std::string id = row.id;
  service.workspace.rows.push_back(std::move(row));
  if (spec.source_identity.source_backed) record_runtime_source_identity(service, id, spec.source_identity);
  schedule_runtime_file_preview_load(service, service.workspace.rows.back(), true);
  return id;
}

}  // namespace dtf::gui::runtime

namespace dtf::gui {

bool runtime_row_can_edit_single_copy(const dtf::qtui::PreparationRow& row) {
  return row.kind == "file" && row.parent_id.empty() && row.quantity > 1;
}

void refresh_runtime_row_policy(dtf::qtui::PreparationRow& row) {
  const bool loose_file = row.kind == "file" && row.parent_id.empty();
  if (loose_file) {
    row.unplaced_count = 0;
    row.unplaced_reason.clear();
  }
  if (row.quantity >= 1) row.copies_text = std::to_string(row.quantity) + (row.quantity == 1 ? " copy" : " copies");
  if (loose_file) {
    row.can_edit_single_copy = row.quantity > 1;
    if (row.quantity <= 1) row.edit_single_copy_active = false;
  } else {
    row.can_edit_single_copy = false;
    row.edit_single_copy_active = false;
  }
}

}  // namespace dtf::gui

namespace dtf::qtui {
namespace {

bool nest_like(const PreparationRow& row) { return row.kind == "nest" || row.kind == "nest_file"; }

}  // namespace

std::string nest_key_from_row_id(std::string_view id) {
  constexpr std::string_view prefix = "nest:";
  return id.substr(0, prefix.size()) == prefix ? std::string(id.substr(prefix.size())) : std::string();
}

std::string nested_source_id(const PreparationRow& row) {
  const std::string key = nest_key_from_row_id(row.parent_id);
  if (key.empty()) return {};
  const std::string prefix = "nestfile:" + key + ":";
  return row.id.compare(0, prefix.size(), prefix) == 0 ? row.id.substr(prefix.size()) : std::string();
}

bool normalize_preparation_rows_nests_first(std::vector<PreparationRow>& rows) {
  // Leading nest-like rows and trailing other rows are already in place.
  auto first_other = std::find_if_not(rows.begin(), rows.end(), nest_like);
  auto misplaced = std::find_if(first_other, rows.end(), nest_like);
  if (misplaced == rows.end()) return false;
  auto last_nest = std::find_if(rows.rbegin(), rows.rend(), nest_like).base();
  std::stable_partition(first_other, last_nest, nest_like);
  return true;
}

}  // namespace dtf::qtui

#include "runtime/workspace/rip_output_selection.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "core/foundation/strict_text.h"
#include "platform/files/working_folder.h"
#include "runtime/host/window_posting.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

const RuntimeRipOutputRecord* find_record(const ProductQtRuntimeService& service, const std::string& id) {
  const auto& records = service.outputs.coordinator.records;
  const auto it = records.find(id);
  return it == records.end() ? nullptr : &it->second;
}

// Copies next to the destination first and renames over it only once the
// copy is whole: the file the operator had there survives a failed copy.
bool copy_file_replacing(const fs::path& source, const fs::path& destination, std::string& error) {
  fs::path temp = destination;
  temp += ".partial";
  std::error_code ec;
  fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temp, destination, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    error = "Cannot copy RIP output: " + ec.message();
    return false;
  }
  return true;
}

bool create_folder(const fs::path& folder, std::string& error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "Cannot create output folder: " + ec.message();
    return false;
  }
  return true;
}

// "name.prt", then "name (2).prt", "name (3).prt" ... for names this save
// has already used.
fs::path unused_name(const fs::path& name, std::set<std::string>& used) {
  fs::path candidate = name;
  for (int n = 2; !used.insert(candidate.string()).second; ++n) {
    candidate = name.stem();
    candidate += " (" + std::to_string(n) + ")";
    candidate += name.extension();
  }
  return candidate;
}

}  // namespace

dtf::qtui::CommandResult select_rip_output_with_result(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                                       const dtf::qtui::UiWindowContext&) {
  service.direct_print.selected_id.clear();
  service.direct_print.selected_ids.clear();
  service.direct_print.selected_item_started = false;
  const std::string primary = ids.empty() ? std::string() : ids.front();
  std::set<std::string> selected(ids.begin(), ids.end());
  selected.erase(std::string());
  for (ProductGuiQueueRowState& row : service.outputs.coordinator.rows) row.selected = selected.count(row.id) != 0;
  if (!selected.empty()) service.state.selection.clear_preparation();
  service.state.selection.ready_output_id = primary;
  service.state.selection.ready_output_ids = std::move(selected);
  ++service.state.queue_revision;
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
  return {dtf::qtui::kCommandOk, "product_gui_runtime.output_selection", "", 0};
}

std::vector<std::string> runtime_rip_output_paths_for_ids(const ProductQtRuntimeService& service,
                                                          const std::vector<std::string>& ids) {
  std::vector<std::string> paths;
  std::set<std::string> seen;
  for (const std::string& id : service.outputs.coordinator.normalized_ids(ids, kRipOutputGroupKind)) {
    for (const std::string& path : find_record(service, id)->output_paths) {
      if (!path.empty() && seen.insert(path).second) paths.push_back(path);
    }
  }
  return paths;
}

std::string runtime_rip_output_default_save_path(const ProductQtRuntimeService& service, const std::string& id) {
  const RuntimeRipOutputRecord* record = find_record(service, id);
  const std::string source = record != nullptr && !record->output_paths.empty() ? record->output_paths.front() : "";
  fs::path name = fs::path(source).filename();
  if (name.empty()) name = "rip_output" + output_file_extension(service.config.job_settings.device);
  const RipSettings& settings = service.config.settings;
  fs::path folder;
  if (!settings.working_folder_path.empty()) {
    folder = working_folder_area_path(settings.working_folder_path, WorkingFolderArea::Output);
  } else if (settings.custom_output_folder_enabled && !settings.custom_output_folder_path.empty()) {
    folder = settings.custom_output_folder_path;
  } else if (!source.empty()) {
    folder = fs::path(source).parent_path();
  } else {
    std::error_code ec;
    folder = fs::current_path(ec);
    if (ec) folder.clear();
  }
  return (folder.empty() ? name : folder / name).string();
}

std::wstring runtime_save_dialog_default_extension(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  if (extension.empty()) extension = ".prt";
  extension.erase(0, extension.find_first_not_of('.'));
  std::wstring wide = utf8_to_wide_strict(extension);
  return wide.empty() && !extension.empty() ? std::wstring(L"prt") : wide;
}

bool copy_runtime_rip_output_to_path(const ProductQtRuntimeService& service, const std::string& id,
                                     const std::string& destination, std::string& error) {
  error.clear();
  if (id.empty()) {
    error = "No RIP output selected.";
    return false;
  }
  if (destination.empty()) {
    error = "No output file selected.";
    return false;
  }
  const RuntimeRipOutputRecord* record = find_record(service, id);
  if (record == nullptr) {
    error = "Selected RIP output is no longer available.";
    return false;
  }
  if (record->output_paths.size() != 1) {
    error = "Select one RIP output file to save.";
    return false;
  }
  const fs::path source = record->output_paths.front();
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    error = "Source output is missing: " + record->output_paths.front();
    return false;
  }
  const fs::path target = destination;
  if (fs::exists(target, ec) && fs::equivalent(source, target, ec)) return true;
  if (target.has_parent_path() && !create_folder(target.parent_path(), error)) return false;
  return copy_file_replacing(source, target, error);
}

bool copy_runtime_rip_outputs_to_folder(const ProductQtRuntimeService& service, const std::vector<std::string>& ids,
                                        const std::string& folder, std::string& error) {
  error.clear();
  if (folder.empty()) {
    error = "No output folder selected.";
    return false;
  }
  if (!create_folder(folder, error)) return false;
  std::set<std::string> used;
  for (const std::string& path : runtime_rip_output_paths_for_ids(service, ids)) {
    const fs::path target = fs::path(folder) / unused_name(fs::path(path).filename(), used);
    if (!copy_file_replacing(path, target, error)) return false;
  }
  return true;
}

}  // namespace dtf::gui::runtime

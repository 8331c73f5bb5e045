#include "runtime/import/import_command_handler.h"

#include <string>
#include <utility>
#include <vector>

#include "runtime/host/file_pickers.h"
#include "runtime/import/import_commands.h"
#include "runtime/import/zip_name_test.h"
#include "runtime/service/command_results.h"

namespace dtf::gui::runtime {

namespace {

dtf::qtui::CommandResult nothing_chosen(const char* code, const char* message) {
  return {dtf::qtui::kCommandCancelled, code, message, 0};
}

// This platform's pickers have closed before they answer, so the chosen
// paths go to the import at once; no settling timer is needed.
dtf::qtui::CommandResult hand_off(ProductQtRuntimeService& service, std::vector<std::string> paths,
                                  const dtf::qtui::UiWindowContext& context) {
  return add_paths_with_result(service, std::move(paths), context);
}

}  // namespace

dtf::qtui::CommandResult handle_file_import_command(ProductQtRuntimeService& service,
                                                    const dtf::qtui::MainWindowCommandRequest& request,
                                                    const dtf::qtui::UiWindowContext& context) {
  const dtf::qtui::UiWindowContext window = context;
  switch (request.command) {
    case dtf::qtui::MainWindowCommand::add_files: {
      std::vector<std::string> paths;
      if (!dtf::qtui::pick_open_paths(
              window.window_id, L"Add image or archive files",
              L"Image/Archive Files (*.tif;*.tiff;*.psd;*.psb;*.png;*.jpg;*.jpeg;*.bmp;*.webp;*.pdf;*.zip)\0"
              L"*.tif;*.tiff;*.psd;*.psb;*.png;*.jpg;*.jpeg;*.bmp;*.webp;*.pdf;*.zip\0\0",
              paths) ||
          paths.empty()) {
        return nothing_chosen("product_gui_runtime.add_files_cancelled", "No files selected.");
      }
      return hand_off(service, std::move(paths), window);
    }
    case dtf::qtui::MainWindowCommand::add_folder: {
      std::string folder;
      if (!dtf::qtui::pick_existing_folder(window.window_id, L"Add folder", std::string(), folder) ||
          folder.empty()) {
        return nothing_chosen("product_gui_runtime.add_folder_cancelled", "No folder selected.");
      }
      return hand_off(service, {folder}, window);
    }
    case dtf::qtui::MainWindowCommand::add_archive: {
      std::vector<std::string> chosen;
      if (!dtf::qtui::pick_open_paths(window.window_id, L"Add archive", L"ZIP Archives (*.zip)\0*.zip\0\0", chosen) ||
          chosen.empty()) {
        return nothing_chosen("product_gui_runtime.add_archive_cancelled", "No archive selected.");
      }
      std::vector<std::string> archives;
      for (std::string& path : chosen) {
        if (is_zip_file(path)) archives.push_back(std::move(path));
      }
      if (archives.empty()) {
        return nothing_chosen("product_gui_runtime.add_archive_no_zip", "No ZIP archive selected.");
      }
      return hand_off(service, std::move(archives), window);
    }
    default:
      return runtime_command_failed(service, "Import command requires Qt UI support.",
                                    "product_gui_runtime.import_unavailable");
  }
}

}  // namespace dtf::gui::runtime

// Reading a ready output's stored preview sheets at start-up. The catalogue
// is outside bytes, so the output id and store root it names are checked
// before any folder they lead to is read.
#include "runtime/startup/ready_output_preview_store.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/files/json_file.h"
#include "platform/files/working_folder.h"
#include "runtime/startup/startup_restores_internal.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

}  // namespace

bool plain_path_component(const std::string& name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::vector<dtf::qtui::PreviewSheet> restore_runtime_rip_output_preview_store(const std::string& output_id,
                                                                              const std::string& root,
                                                                              ProductGuiReadyRestoreIo& io) {
  if (io.cancel_requested.load()) throw ProductGuiReadyRestoreIo::Cancelled{};
  if (!plain_path_component(output_id)) throw std::runtime_error("Invalid saved ready preview folder.");
  const fs::path area = root.empty() ? working_folder_area_path(session_working_folder(), WorkingFolderArea::ReadyRipOutputs)
                                     : fs::u8path(root);
  if (area.empty()) return {};
  std::error_code ec;
  if (!fs::is_directory(area, ec) || !verified_working_folder_area(area, WorkingFolderArea::ReadyRipOutputs)) return {};
  const fs::path folder = area / fs::u8path(output_id);
  if (!fs::exists(fs::symlink_status(folder, ec))) return {};
  const fs::path real_area = fs::canonical(area, ec);
  const fs::path real_folder = ec ? fs::path() : fs::canonical(folder, ec);
  if (ec || !path_lies_under(real_folder, real_area) ||
      !working_folder_contains_directory(area, WorkingFolderArea::ReadyRipOutputs, folder, false)) {
    throw std::runtime_error("Invalid saved ready preview folder.");
  }
  const fs::path file = folder / "preview_sheets.json";
  if (!fs::exists(fs::symlink_status(file, ec))) return {};
  if (!working_folder_allows_file(file, false)) throw std::runtime_error("Invalid saved ready preview folder.");
  nlohmann::json document;
  std::string error;
  bool not_found = false;
  if (!parse_json_file_bounded(file.string(), kStoredPreviewSheetsByteCap, document, &error, &not_found)) {
    if (not_found) return {};
    throw std::runtime_error("Stored sheet preview could not be read: " + error);
  }
  return decode_stored_preview_sheets(document);
}

}  // namespace dtf::gui::runtime

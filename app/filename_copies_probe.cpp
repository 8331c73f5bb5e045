#include "app/filename_copies_probe.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/runtime_entry.h"
#include "app/self_probes.h"
#include "core/foundation/filename_copy_markers.h"
#include "platform/paths/private_temp_dir.h"
#include "settings/document/rip_settings.h"

namespace dtf::gui::runtime {
namespace {

using nlohmann::json;

json model_json(const FilenameCopiesSettings& copies) {
  return {{"enabled", copies.enabled},
          {"markers", normalize_filename_copy_markers(copies.markers)},
          {"position", filename_copies_position_to_string(copies.position)}};
}

// The probe file lives in a folder only this user can reach: a predictable
// name in the shared temporary folder could be planted or read by others.
std::string probe_file_path(const std::string& probe_folder) {
  std::string folder = probe_folder;
  if (folder.empty()) {
    std::string error;
    folder = platform_make_private_temp_dir("zuvra-filename-copies-probe-", &error);
    if (folder.empty()) throw std::runtime_error(error);
  }
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return (std::filesystem::path(folder) /
          ("dtf_filename_copies_persistence_probe_" + std::to_string(ticks) + ".json"))
      .string();
}

}  // namespace

json filename_copies_persistence_probe_document(const std::string& probe_folder) {
  json document = {{"ok", false}};
  try {
    const std::string path = probe_file_path(probe_folder);
    RipSettings initial = RipSettings::load();
    initial.filename_copies.enabled = false;
    initial.filename_copies.markers = {"copies"};
    initial.filename_copies.position = FilenameCopiesMarkerPosition::MarkerBeforeNumber;
    if (!initial.save_to_file(path)) {
      document["details"] = "initial save_to_file failed";
      return document;
    }
    RipSettings edited = RipSettings::load_from_file(path);
    edited.filename_copies.enabled = true;
    edited.filename_copies.position = FilenameCopiesMarkerPosition::NumberBeforeMarker;
    edited.filename_copies.markers = normalize_filename_copy_markers({"copies", "batch"});
    document["dialog_probe"] = {{"ok", true},
                                {"details", "Qt release path: settings persistence is verified directly."}};
    document["dialog_model"] = model_json(edited.filename_copies);
    if (!edited.save_to_file(path)) {
      document["details"] = "post-dialog save_to_file failed";
      return document;
    }
    const RipSettings reloaded = RipSettings::load_from_file(path);
    document["reloaded"] = model_json(reloaded.filename_copies);
    const FilenameCopiesSettings& copies = reloaded.filename_copies;
    if (!copies.enabled || copies.position != FilenameCopiesMarkerPosition::NumberBeforeMarker ||
        copies.markers != std::vector<std::string>{"copies", "batch"}) {
      document["details"] = "reloaded settings did not match dialog model";
      return document;
    }
    document["reload_page_probe"] = {
        {"ok", true}, {"details", "Qt release path: reloaded filename-copies settings match persisted model."}};
    document["saved_file"] = path;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (probe_folder.empty()) std::filesystem::remove(std::filesystem::path(path).parent_path(), ignored);
    document["details"] = "ok";
    document["ok"] = true;
  } catch (const std::exception& error) {
    document["details"] = error.what();
  }
  return document;
}

int run_filename_copies_persistence_probe() {
  const json document = filename_copies_persistence_probe_document({});
  write_stdout_line_utf8(compact_json(document));
  return document["ok"].get<bool>() ? 0 : 1;
}

}  // namespace dtf::gui::runtime

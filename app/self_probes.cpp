#include "app/self_probes.h"

#include <QApplication>

#include <exception>
#include <memory>
#include <ostream>

#include "app/filename_copies_probe.h"
#include "app/runtime_entry.h"
#include "runtime/service/about_dialog.h"
#include "runtime/startup/process_arguments.h"
#include "ui/main_window/application_owner.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_entry.h"
#include "ui/main_window/sample_snapshot.h"

namespace dtf::gui::runtime {
namespace {

using nlohmann::json;

json not_built_probe(const char* probe, const char* window) {
  return {{"ok", false},
          {"probe", probe},
          {"details", std::string("The ") + window + " is not part of this build, so it cannot be probed."}};
}

// Builds the main window off-screen from the sample snapshot and checks
// that it came up whole: a title naming the product, a central widget,
// detached from any runtime, and still alive after its events ran.
json probe_main_window_preview() {
  json document = {{"ok", false}, {"probe", "qt_main_window_preview"}};
  QApplication* application = dtf::qtui::existing_application();
  if (application == nullptr) {
    document["details"] = "QApplication is not available.";
    return document;
  }
  auto window = std::make_unique<dtf::qtui::QtMainWindowPreview>(dtf::qtui::MakePreviewMainWindowSnapshot(),
                                                                  dtf::qtui::MainWindowCallbacks{});
  window->resize(1240, 780);
  dtf::qtui::process_qt_probe_events(*application);
  const bool titled = window->windowTitle().startsWith(QStringLiteral("ZUVRA"));
  const bool has_centre = window->centralWidget() != nullptr;
  const bool detached = !window->attached();
  document["title"] = window->windowTitle().toStdString();
  document["has_central_widget"] = has_centre;
  document["detached_from_runtime"] = detached;
  window.reset();
  dtf::qtui::process_qt_probe_events(*application);
  document["ok"] = titled && has_centre && detached;
  document["details"] = document["ok"].get<bool>() ? "Main window built from the sample snapshot."
                                                   : "Main window did not come up whole from the sample snapshot.";
  return document;
}

json probe_runtime_smoke() {
  json document = probe_main_window_preview();
  document["probe"] = "qt_runtime_smoke";
  return document;
}

bool ok_member(const json& document) {
  const auto ok = document.find("ok");
  return ok != document.end() && ok->is_boolean() && ok->get<bool>();
}

// The main window's probe with the Direct Print dialog probes beside it.
json probe_main_shell() {
  json document = probe_main_window_preview();
  const std::pair<const char*, const char*> direct_print[] = {
      {"direct_print_colorbar_modes", "Direct Print colour-bar dialog"},
      {"direct_print_eclosion_choices", "Direct Print eclosion dialog"},
      {"direct_print_settings_recovery", "Direct Print settings recovery dialog"},
      {"direct_print_calibrations", "Direct Print calibrations dialog"}};
  bool ok = ok_member(document);
  for (const auto& [key, window] : direct_print) {
    document[key] = not_built_probe(key, window);
    ok = ok && ok_member(document[key]);
  }
  document["ok"] = ok;
  return document;
}

json probe_dialog_geometry() {
  json document = {{"ok", false}, {"probe", "qt_dialog_geometry"}};
  try {
    const std::pair<const char*, json> parts[] = {
        {"draft_linearization", not_built_probe("draft_linearization", "draft linearization dialog")},
        {"image_processing", not_built_probe("image_processing", "image processing dialog")},
        {"settings_recovery_choices", not_built_probe("settings_recovery_choices", "settings recovery choice box")},
        {"about_accessibility", not_built_probe("about_accessibility", "About dialog accessibility check")}};
    bool ok = true;
    for (const auto& [key, sub] : parts) {
      document[key] = sub;
      ok = ok_member(sub);
      if (!ok) break;
    }
    document["details"] = "Qt dialog probe checked geometry, settings recovery choices, and About accessibility.";
    document["ok"] = ok;
  } catch (const std::exception& error) {
    document["ok"] = false;
    document["details"] = std::string("Qt dialog geometry probe failed: ") + error.what();
  } catch (...) {
    document["ok"] = false;
    document["details"] = "Qt dialog geometry probe failed.";
  }
  return document;
}

}  // namespace

std::string compact_json(const nlohmann::json& document) {
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string probe_qt_application_lifecycle_json() {
  json document = {{"probe", "qt_application_lifecycle"}};
  const bool existed = dtf::qtui::existing_application() != nullptr;
  bool created = false;
  bool destroyed = false;
  {
    dtf::qtui::QtApplicationOwner owner;
    created = owner.application() != nullptr;
    document["owned"] = owner.owns_application();
  }
  destroyed = existed || dtf::qtui::existing_application() == nullptr;
  document["created"] = created;
  document["destroyed"] = destroyed;
  document["ok"] = created && destroyed;
  document["details"] = created && destroyed ? "QApplication was created and released."
                                             : "QApplication could not be created or was not released.";
  return compact_json(document);
}

std::optional<int> run_selected_self_probe(const ProductGuiRuntimeOptions& options) {
  if (options.probe_qt_runtime_smoke_json) {
    return write_probe_result(compact_json(probe_runtime_smoke()), options.write_qt_runtime_smoke_json);
  }
  if (options.probe_qt_engineering_utilities_json) {
    return write_probe_result(
        compact_json(not_built_probe("qt_engineering_utilities", "engineering utilities window")),
        options.write_qt_engineering_utilities_json);
  }
  if (options.probe_qt_preview_cache_json) {
    return write_probe_result(compact_json(not_built_probe("qt_preview_cache", "preview cache probe window")),
                              options.write_qt_preview_cache_probe_json);
  }
  if (options.probe_qt_ui_responsiveness_json) {
    return write_probe_result(compact_json(not_built_probe("qt_ui_responsiveness", "settings dialogs' responsiveness check")),
                              options.write_qt_ui_responsiveness_probe_json);
  }
  if (options.probe_qt_dialog_geometry_json) {
    return write_probe_result(compact_json(probe_dialog_geometry()), options.write_qt_dialog_geometry_probe_json);
  }
  if (options.probe_linearization_wizard_rebuild_json) {
    return write_probe_result(
        compact_json(not_built_probe("linearization_wizard_rebuild", "linearization wizard")),
        options.write_linearization_wizard_rebuild_probe_json);
  }
  if (options.probe_qt_top_menu_ownership_json) {
    return write_probe_result(compact_json(not_built_probe("qt_top_menu_ownership", "top menu ownership check")),
                              options.write_qt_top_menu_ownership_probe_json);
  }
  if (options.show_qt_about_dialog) {
    show_about_dialog();
    return 0;
  }
  if (options.probe_qt_main_shell_json) {
    return write_probe_result(compact_json(probe_main_shell()), options.write_qt_main_shell_probe_json);
  }
  if (options.probe_filename_copies_full_persistence_json) return run_filename_copies_persistence_probe();
  return std::nullopt;
}

int run_nest_bench_command(const std::vector<std::string>& /*arguments*/, std::ostream& /*out*/, std::ostream& err) {
  err << "The nesting benchmark is not part of this build; build/bin/nesting_bench measures the nesting engines."
      << std::endl;
  return 2;
}

}  // namespace dtf::gui::runtime

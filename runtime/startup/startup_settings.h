#pragma once

// The settings a session starts with. A settings or job-settings file that
// fails the strict loaders is never used half-read and never overwritten
// silently: the operator chooses to repair it, to back it up and start from
// defaults, to start once with in-memory defaults (the file untouched), to
// retry, or to quit. Every replacement keeps the original under a unique
// backup name and is read back strictly before it counts; otherwise the
// original is put back.

#include <functional>
#include <string>
#include <vector>

#include "runtime/host/platform_services.h"
#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"

namespace dtf::gui::runtime {

struct ProductGuiStartupSettings {
  bool proceed = false;  // false: the operator chose to quit
  RipSettings settings;
  JobSettings job_settings;
};

struct ProductGuiSettingsReplacementResult {
  bool replaced = false;
  std::string backup_path;  // where the original lies now; empty when it was not moved or was moved back
  std::string error;
};

// A writer or validator: true on success, else false with its reason.
using ProductGuiSettingsStep = std::function<bool(std::string& error)>;

ProductGuiStartupSettings resolve_product_gui_startup_settings(ProductGuiPlatformServices& services);

// Moves the file at `path` to "<path>.recovery-backup" (or ".recovery-backup.N",
// N from 1 to 9999, the first free name), lets `writer` write the
// replacement and `validator` read it back; when either fails, the original
// returns to its name.
ProductGuiSettingsReplacementResult replace_settings_file_with_backup(const std::string& path,
                                                                      const ProductGuiSettingsStep& writer,
                                                                      const ProductGuiSettingsStep& validator);

// The entries joined with ", ".
std::string join_settings_paths(const std::vector<std::string>& paths);

// One message box without a parent; an error text carries the settings
// recovery's error id.
void show_settings_recovery_result(ProductGuiPlatformServices& services, const std::string& title,
                                   const std::string& text, ProductGuiDialogIcon icon);

}  // namespace dtf::gui::runtime

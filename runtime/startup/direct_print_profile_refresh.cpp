// Reloads the printer profile the settings select and brings the saved
// Direct Print endpoint in line with it. A migration is written to the
// settings as they stand on disk, never from the in-memory copy (which
// carries run-time overrides such as the output folder of this start), and
// never when the file on disk could not be read cleanly: that is the case
// in which the operator may have chosen to start once with defaults and
// leave the file alone.
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/logger.h"
#include "direct_print/profile/direct_print_profile.h"
#include "direct_print/profile/profile_loader.h"
#include "runtime/host/platform_services.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "settings/document/settings_persistence.h"

namespace dtf::gui::runtime {
namespace {

bool endpoint_differs(const RipSettings& settings, const direct_print::DirectPrintProfile& profile) {
  return settings.output_direct_host != profile.host || settings.output_direct_port != profile.port;
}

void apply_endpoint(RipSettings& settings, const direct_print::DirectPrintProfile& profile) {
  settings.output_direct_host = profile.host;
  settings.output_direct_port = profile.port;
}

}  // namespace

void ProductQtRuntimeService::refresh_direct_print_profile() {
  DirectPrintRuntimeState& dp = direct_print;
  dp.profile.reset();
  dp.profile_error.clear();

  const std::string executable_dir = product_gui_platform_services().app_executable_directory();
  if (executable_dir.empty()) {
    dp.profile_error = "Direct Print profile directory cannot be resolved in this UI build.";
    return;
  }
  std::vector<std::string> errors;
  const std::vector<direct_print::DirectPrintProfile> catalog = direct_print::load_direct_print_profile_catalog(
      std::filesystem::u8path(executable_dir) / direct_print::kDirectPrintProfileFolderName, &errors);
  const std::string& wanted = config.settings.output_direct_profile_id;
  const direct_print::DirectPrintProfile* selected = nullptr;
  for (const auto& profile : catalog) {
    if (profile.profile_id == wanted) {
      selected = &profile;
      break;
    }
  }
  if (selected == nullptr) {
    dp.profile_error = wanted.empty() ? "No Direct Print profile is selected."
                                      : "The selected Direct Print profile is not installed: " + wanted;
    if (!errors.empty()) dp.profile_error += " Profile load error: " + errors.front();
    return;
  }
  if (!selected->transmission_enabled) {
    dp.profile_error = "The selected Direct Print profile is evidence-only and cannot transmit.";
    return;
  }
  auto profile = std::make_shared<const direct_print::DirectPrintProfile>(*selected);

  // This build's profiles carry no retired or re-sourced option ids, so the
  // endpoint suggestion is the one saved value a profile can migrate.
  if (endpoint_differs(config.settings, *profile)) {
    const RipSettingsLoadResult on_disk = RipSettings::load_checked();
    const bool file_usable =
        on_disk.status == RipSettingsLoadStatus::loaded || on_disk.status == RipSettingsLoadStatus::missing;
    if (file_usable && endpoint_differs(on_disk.settings, *profile)) {
      RipSettings migrated = on_disk.settings;
      apply_endpoint(migrated, *profile);
      if (!migrated.save()) {
        Logger::instance().log(LogLevel::ERROR, "Direct Print persisted-setting migration failed: profile=",
                               profile->profile_id, " retired_setting_ids= legacy_default_count=0");
        dp.profile_error =
            "ZUVRA could not update old Direct Printer settings. Make sure the system drive has free space, then "
            "restart ZUVRA. If it repeats, run the official installer repair.";
        return;
      }
      Logger::instance().log(LogLevel::INFO, "Direct Print persisted-setting migration completed: profile=",
                             profile->profile_id,
                             " retired_count=0, legacy_default_count=0, adopted_operator_count=0, "
                             "endpoint_defaults_restored=1");
    }
    apply_endpoint(config.settings, *profile);
  }
  dp.profile = std::move(profile);
}

}  // namespace dtf::gui::runtime

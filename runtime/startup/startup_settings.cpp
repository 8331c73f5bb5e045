#include "runtime/startup/startup_settings.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/foundation/error_contracts.h"
#include "core/foundation/logger.h"
#include "platform/fs/exclusive_rename.h"
#include "settings/document/settings_persistence.h"
#include "settings/job/job_settings_document.h"
#include "settings/job/job_settings_loading.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRepairLabel = "Repair invalid values and start";
constexpr const char* kResetLabel = "Back up and reset everything";
constexpr const char* kSessionDefaultsLabel = "Start once with defaults";
constexpr const char* kRetryLabel = "Retry";
constexpr const char* kExitLabel = "Exit ZUVRA";
constexpr int kBackupCounterLimit = 9999;

bool usable(RipSettingsLoadStatus status) {
  return status == RipSettingsLoadStatus::missing || status == RipSettingsLoadStatus::loaded;
}

bool usable(JobSettingsLoadStatus status) {
  return status == JobSettingsLoadStatus::Missing || status == JobSettingsLoadStatus::Loaded;
}

std::string settings_recovery_message(const std::string& text) {
  return format_recovery_error_message(RecoveryErrorFlow::Settings, text);
}

// The first free backup name; empty with `error` when none can be had.
fs::path choose_backup_path(const fs::path& original, std::string& error) {
  const auto taken = [&](const fs::path& candidate, bool& is_taken) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(candidate, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      error = "Cannot inspect a recovery-backup path: " + ec.message();
      return false;
    }
    is_taken = fs::exists(status);
    return true;
  };
  const std::string base = original.native() + ".recovery-backup";
  bool is_taken = false;
  if (!taken(base, is_taken)) return {};
  if (!is_taken) return base;
  for (int counter = 1; counter <= kBackupCounterLimit; ++counter) {
    const fs::path candidate = base + "." + std::to_string(counter);
    if (!taken(candidate, is_taken)) return {};
    if (!is_taken) return candidate;
  }
  error = "Cannot allocate a unique recovery-backup path.";
  return {};
}

// Puts the original back after a failed writer or validator.
void roll_back(const fs::path& original, ProductGuiSettingsReplacementResult& result) {
  std::error_code ignored;
  fs::remove(original, ignored);
  const platform::NoReplaceMove back =
      platform::move_no_replace(result.backup_path.c_str(), original.c_str(), platform::NoReplaceEntry::file);
  if (back.error == 0) {
    result.backup_path.clear();
    result.error += " The original settings file was restored.";
  } else {
    result.error += " The original is preserved at '" + result.backup_path +
                    "', but restoring its original name failed: " + std::generic_category().message(back.error);
  }
}

std::string application_settings_prompt_text(const RipSettingsLoadResult& load, const RipSettingsRepairResult& repair) {
  std::string text = "ZUVRA cannot safely load the RIP settings file:\n\n" + load.path + "\n\nReason: " + load.message +
                     "\n\nChoose how ZUVRA should recover these settings and continue startup. ";
  if (repair.repaired) {
    text +=
        "Repair and start will preserve every valid recognized setting and save the original as a recovery backup. ";
    if (!repair.removed_entries.empty()) {
      text += "Unrecognized entries to remove: " + join_settings_paths(repair.removed_entries) + ". ";
    }
    if (!repair.reset_settings.empty()) {
      text += "Invalid entries to reset to defaults: " + join_settings_paths(repair.reset_settings) + ". ";
    }
  } else {
    text += "Automatic repair is unavailable: " + repair.message + " ";
  }
  text +=
      "You can instead back up the entire file and replace it with defaults. If the file cannot be changed, ZUVRA "
      "can still start this time with in-memory defaults.";
  return settings_recovery_message(text);
}

// Reads the file back with the strict reader; `failure` prefixes the
// reader's message.
ProductGuiSettingsStep strict_reread(const std::string& path, std::string failure) {
  return [path, failure = std::move(failure)](std::string& error) {
    const RipSettingsLoadResult reread = RipSettings::load_from_file_checked(path);
    if (reread.status == RipSettingsLoadStatus::loaded) return true;
    error = failure + reread.message;
    return false;
  };
}

ProductGuiSettingsStep save_settings(const std::string& path, RipSettings settings, std::string failure) {
  return [path, settings = std::move(settings), failure = std::move(failure)](std::string& error) {
    if (settings.save_to_file(path)) return true;
    error = failure;
    return false;
  };
}

enum class PassOutcome { next_pass, quit, start_with_job_defaults };

// The operator's answer for an unsafe settings.json.
PassOutcome recover_application_settings(ProductGuiPlatformServices& services, const RipSettingsLoadResult& load,
                                         bool& start_once) {
  const RipSettingsRepairResult repair = RipSettings::load_repairable_from_file_checked(load.path);
  ProductGuiSettingsRecoveryPromptRequest prompt;
  prompt.title = "ZUVRA settings require attention";
  prompt.message = application_settings_prompt_text(load, repair);
  prompt.repair_label = kRepairLabel;
  prompt.reset_label = kResetLabel;
  prompt.session_defaults_label = kSessionDefaultsLabel;
  prompt.retry_label = kRetryLabel;
  prompt.exit_label = kExitLabel;
  prompt.offer_repair = repair.repaired;
  prompt.offer_reset = !load.path.empty();
  prompt.offer_session_defaults = true;
  Logger::instance().log(LogLevel::ERROR, "ZUVRA GUI startup blocked by RIP settings at '", load.path,
                         "': ", load.message);
  const ProductGuiSettingsRecoveryChoice choice = services.show_settings_recovery_prompt(prompt);

  if (choice == ProductGuiSettingsRecoveryChoice::repair_and_load && prompt.offer_repair) {
    const ProductGuiSettingsReplacementResult replaced = replace_settings_file_with_backup(
        load.path, save_settings(load.path, repair.settings, "The repaired RIP settings could not be saved."),
        strict_reread(load.path, "The repaired RIP settings did not pass strict validation: "));
    if (replaced.replaced) {
      Logger::instance().log(LogLevel::INFO, "RIP settings repaired; original preserved at '", replaced.backup_path,
                             "'. Removed unknown entries: ", join_settings_paths(repair.removed_entries),
                             "; reset invalid entries: ", join_settings_paths(repair.reset_settings));
      show_settings_recovery_result(services, "ZUVRA settings repaired",
                                    "The settings were repaired and validated.\n\nOriginal backup:\n" +
                                        replaced.backup_path,
                                    ProductGuiDialogIcon::information);
    } else {
      Logger::instance().log(LogLevel::ERROR, "RIP settings repair failed: ", replaced.error);
      show_settings_recovery_result(services, "ZUVRA could not repair settings", replaced.error,
                                    ProductGuiDialogIcon::error);
    }
    return PassOutcome::next_pass;
  }
  if (choice == ProductGuiSettingsRecoveryChoice::reset_to_defaults && prompt.offer_reset) {
    const ProductGuiSettingsReplacementResult replaced = replace_settings_file_with_backup(
        load.path, save_settings(load.path, RipSettings{}, "Default RIP settings could not be saved."),
        strict_reread(load.path, "Default RIP settings did not pass strict validation: "));
    if (replaced.replaced) {
      Logger::instance().log(LogLevel::WARN, "Unsafe RIP settings replaced with defaults; original preserved at '",
                             replaced.backup_path, "'.");
      show_settings_recovery_result(services, "ZUVRA defaults restored",
                                    "Safe default settings were created and validated.\n\nOriginal backup:\n" +
                                        replaced.backup_path,
                                    ProductGuiDialogIcon::information);
    } else {
      Logger::instance().log(LogLevel::ERROR, "RIP settings reset failed: ", replaced.error);
      show_settings_recovery_result(services, "ZUVRA could not restore defaults", replaced.error,
                                    ProductGuiDialogIcon::error);
    }
    return PassOutcome::next_pass;
  }
  if (choice == ProductGuiSettingsRecoveryChoice::use_session_defaults) {
    start_once = true;
    Logger::instance().log(LogLevel::WARN,
                           "ZUVRA is starting once with in-memory RIP defaults; the unsafe settings file remains "
                           "unchanged at '",
                           load.path, "'.");
    show_settings_recovery_result(services, "ZUVRA is using defaults for this session",
                                  "The original settings file was left unchanged. ZUVRA will start normally with "
                                  "defaults for this session. Use Repair or Reset on the next start to make the "
                                  "recovery permanent.",
                                  ProductGuiDialogIcon::warning);
    return PassOutcome::next_pass;
  }
  if (choice == ProductGuiSettingsRecoveryChoice::retry) return PassOutcome::next_pass;
  Logger::instance().log(LogLevel::ERROR, "ZUVRA GUI startup cancelled while RIP settings remain unsafe at '",
                         load.path, "'.");
  return PassOutcome::quit;
}

// The operator's answer for an unsafe job_settings.json (or the legacy ICC
// settings file it came from).
PassOutcome recover_job_settings(ProductGuiPlatformServices& services, const RipSettings& settings,
                                 const JobSettingsLoadResult& load) {
  const bool legacy = load.source == JobSettingsLoadSource::LegacyIccSettingsFile;
  const std::string subject = legacy ? "legacy ICC settings" : "job settings";
  ProductGuiSettingsRecoveryPromptRequest prompt;
  prompt.title = "ZUVRA " + subject + " require attention";
  prompt.message = settings_recovery_message(
      "ZUVRA cannot safely load the " + subject + " file:\n\n" + load.path + "\n\nReason: " + load.message +
      "\n\nChoose how ZUVRA should recover and continue startup. ZUVRA can preserve the unsafe file and replace it "
      "with defaults, or start once with in-memory defaults without changing the file.");
  prompt.reset_label = kResetLabel;
  prompt.session_defaults_label = kSessionDefaultsLabel;
  prompt.retry_label = kRetryLabel;
  prompt.exit_label = kExitLabel;
  prompt.offer_repair = false;
  prompt.offer_reset = !load.path.empty();
  prompt.offer_session_defaults = true;
  Logger::instance().log(LogLevel::ERROR, "ZUVRA GUI startup blocked by ", subject, " at '", load.path, "': ",
                         load.message);
  const ProductGuiSettingsRecoveryChoice choice = services.show_settings_recovery_prompt(prompt);

  if (choice == ProductGuiSettingsRecoveryChoice::reset_to_defaults && prompt.offer_reset) {
    const std::string path = load.path;
    const JobSettings defaults = load.settings;
    // Moving a legacy ICC file aside is its whole repair: the job settings
    // then come from their own file or from the defaults.
    const ProductGuiSettingsStep writer = [legacy, path, defaults](std::string& error) {
      if (legacy || save_default_job_settings_to_file(path, defaults)) return true;
      error = "Default job settings could not be saved.";
      return false;
    };
    const ProductGuiSettingsStep validator = [settings](std::string& error) {
      const JobSettingsLoadResult reread = load_default_job_settings_checked(settings);
      if (usable(reread.status)) return true;
      error = "Default job settings did not pass strict validation: " + reread.message;
      return false;
    };
    const ProductGuiSettingsReplacementResult replaced = replace_settings_file_with_backup(path, writer, validator);
    if (replaced.replaced) {
      Logger::instance().log(LogLevel::WARN, "Unsafe ", subject, " replaced with defaults; original preserved at '",
                             replaced.backup_path, "'.");
      show_settings_recovery_result(services, "ZUVRA defaults restored",
                                    "Safe defaults are ready.\n\nOriginal backup:\n" + replaced.backup_path,
                                    ProductGuiDialogIcon::information);
    } else {
      Logger::instance().log(LogLevel::ERROR, subject, " reset failed: ", replaced.error);
      show_settings_recovery_result(services, "ZUVRA could not restore defaults", replaced.error,
                                    ProductGuiDialogIcon::error);
    }
    return PassOutcome::next_pass;
  }
  if (choice == ProductGuiSettingsRecoveryChoice::use_session_defaults) {
    Logger::instance().log(LogLevel::WARN, "ZUVRA is starting once with in-memory ", subject,
                           " defaults; the unsafe file remains unchanged at '", load.path, "'.");
    show_settings_recovery_result(services, "ZUVRA is using defaults for this session",
                                  "The original " + subject +
                                      " file was left unchanged. ZUVRA will start normally with defaults for this "
                                      "session.",
                                  ProductGuiDialogIcon::warning);
    return PassOutcome::start_with_job_defaults;
  }
  if (choice == ProductGuiSettingsRecoveryChoice::retry) return PassOutcome::next_pass;
  Logger::instance().log(LogLevel::ERROR, "ZUVRA GUI startup cancelled while ", subject, " remain unsafe at '",
                         load.path, "'.");
  return PassOutcome::quit;
}

// An old job-settings file read under a compatibility decision: the
// operator is told once what was decided.
void show_job_settings_compatibility(ProductGuiPlatformServices& services, const JobSettingsLoadResult& load) {
  if (!load.show_compatibility_notice || load.compatibility_notice.empty()) return;
  services.show_message({0, "ZUVRA job settings", load.compatibility_notice, ProductGuiDialogIcon::information});
}

}  // namespace

ProductGuiStartupSettings resolve_product_gui_startup_settings(ProductGuiPlatformServices& services) {
  bool start_once = false;
  for (;;) {
    RipSettingsLoadResult application;
    if (start_once) {
      application.status = RipSettingsLoadStatus::loaded;
      application.path = RipSettings::settings_path();
    } else {
      application = RipSettings::load_checked();
    }
    if (!usable(application.status)) {
      if (recover_application_settings(services, application, start_once) == PassOutcome::quit) return {};
      continue;
    }
    const JobSettingsLoadResult job = load_default_job_settings_checked(application.settings);
    if (!usable(job.status)) {
      const PassOutcome outcome = recover_job_settings(services, application.settings, job);
      if (outcome == PassOutcome::quit) return {};
      if (outcome == PassOutcome::start_with_job_defaults) {
        return {true, std::move(application.settings), job.settings};
      }
      continue;
    }
    show_job_settings_compatibility(services, job);
    return {true, std::move(application.settings), job.settings};
  }
}

ProductGuiSettingsReplacementResult replace_settings_file_with_backup(const std::string& path,
                                                                      const ProductGuiSettingsStep& writer,
                                                                      const ProductGuiSettingsStep& validator) {
  ProductGuiSettingsReplacementResult result;
  if (path.empty()) {
    result.error = "The settings path is empty.";
    return result;
  }
  fs::path original;
  try {
    original = fs::u8path(path);
  } catch (const std::exception& e) {
    result.error = std::string("The settings path is invalid: ") + e.what();
    return result;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(original, ec);
  if (ec) {
    result.error = "The settings file cannot be inspected: " + ec.message();
    return result;
  }
  if (!fs::is_regular_file(status)) {
    result.error = "The settings path is not a regular file.";
    return result;
  }
  const fs::path backup = choose_backup_path(original, result.error);
  if (backup.empty()) return result;
  // Never over an entry that appeared since the name was chosen.
  const platform::NoReplaceMove moved =
      platform::move_no_replace(original.c_str(), backup.c_str(), platform::NoReplaceEntry::file);
  if (moved.error != 0) {
    result.error = "Cannot preserve the original settings file: " + std::generic_category().message(moved.error);
    return result;
  }
  result.backup_path = backup.string();
  std::string error;
  if (!writer || !writer(error)) {
    result.error = error.empty() ? "Writing replacement settings failed." : error;
    roll_back(original, result);
    return result;
  }
  error.clear();
  if (!validator || !validator(error)) {
    result.error = error.empty() ? "Replacement settings failed strict validation." : error;
    roll_back(original, result);
    return result;
  }
  result.replaced = true;
  return result;
}

std::string join_settings_paths(const std::vector<std::string>& paths) {
  std::string joined;
  for (const std::string& path : paths) {
    if (!joined.empty()) joined += ", ";
    joined += path;
  }
  return joined;
}

void show_settings_recovery_result(ProductGuiPlatformServices& services, const std::string& title,
                                   const std::string& text, ProductGuiDialogIcon icon) {
  const std::string shown = icon == ProductGuiDialogIcon::error ? settings_recovery_message(text) : text;
  services.show_message({0, title, shown, icon});
}

}  // namespace dtf::gui::runtime

#include "runtime/startup/first_run_migration.h"

#include "core/foundation/logger.h"
#include "runtime/startup/process_arguments.h"

namespace dtf::gui::runtime {
namespace {

constexpr const char* kTitle = "ZUVRA installer migration";

void log_updater_warning(const std::string& prefix, const std::string& text) {
  Logger::instance().log(LogCategory::updater, LogLevel::WARN, prefix, text);
}

void open_old_folder(const ProductGuiArchiveCleanupOperations& operations, const std::string& folder) {
  if (folder.empty()) return;
  const ProductGuiDesktopResult opened = operations.open_folder(folder);
  if (!opened.ok && !opened.error.empty()) log_updater_warning("Archive cleanup could not open old folder: ", opened.error);
}

bool move_old_folder_to_trash(const ProductGuiArchiveCleanupOperations& operations, const std::string& folder) {
  if (folder.empty()) return false;
  std::string error;
  if (operations.move_to_trash(folder, &error)) return true;
  if (!error.empty()) log_updater_warning("Archive cleanup could not move old folder to recycle bin: ", error);
  return false;
}

// Best effort: a decision that cannot be saved only brings the question back.
void save_decision(const ArchiveInstallerMigrationResult& migration, const char* decision) {
  std::string error;
  if (!write_archive_installer_old_folder_cleanup_decision(migration.current_config_dir,
                                                           migration.source_archive_root, decision, &error)) {
    log_updater_warning("Archive-to-installer old folder cleanup decision could not be saved: ", error);
  }
}

void warn(const ProductGuiArchiveCleanupOperations& operations, const std::string& text) {
  operations.show_message({0, kTitle, text, ProductGuiDialogIcon::warning});
}

}  // namespace

ProductGuiArchiveCleanupSessionResult run_product_gui_archive_cleanup_session(
    const ProductGuiArchiveCleanupOperations& operations, const ArchiveInstallerMigrationResult& migration) {
  using Outcome = ProductGuiArchiveCleanupOutcome;
  ProductGuiArchiveCleanupSessionResult result;
  const std::string& root = migration.source_archive_root;
  if (!migration.attempted || !migration.ok || root.empty() || migration.current_config_dir.empty()) return result;
  if (!load_archive_installer_old_folder_cleanup_decision(migration.current_config_dir).empty()) {
    result.outcome = Outcome::decided_earlier;
    return result;
  }
  ProductGuiArchiveCleanupPromptRequest prompt;
  prompt.title = kTitle;
  prompt.message = "Migration complete.";
  prompt.detail =
      "ZUVRA is now installed in the standard application location.\n"
      "Your old archive folder is no longer needed for normal use.\n\n"
      "What do you want to do?";
  prompt.open_label = "Open old folder";
  prompt.delete_label = "Delete old folder";
  prompt.keep_label = "Keep old folder";
  prompt.do_not_remind_label = "Do not remind me again";
  prompt.default_choice = ProductGuiArchiveCleanupChoice::keep_old_folder;
  result.prompt_shown = true;
  switch (operations.show_prompt(prompt)) {
    case ProductGuiArchiveCleanupChoice::open_old_folder:
      open_old_folder(operations, root);
      save_decision(migration, "opened");
      result.outcome = Outcome::opened;
      break;
    case ProductGuiArchiveCleanupChoice::delete_old_folder:
      if (!is_safe_archive_root_for_cleanup(root, migration.current_config_dir, {})) {
        open_old_folder(operations, root);
        save_decision(migration, "unsafe_delete_blocked");
        warn(operations,
             "ZUVRA did not delete the old folder because the path did not pass the archive-root safety checks.\n\n"
             "The folder was opened instead.");
        result.outcome = Outcome::unsafe_delete_blocked;
      } else if (move_old_folder_to_trash(operations, root)) {
        save_decision(migration, "deleted");
        result.outcome = Outcome::deleted;
      } else {
        open_old_folder(operations, root);
        warn(operations, "ZUVRA could not move the old folder to the Recycle Bin.\n\nThe folder was opened instead.");
        result.outcome = Outcome::trash_failed;
      }
      break;
    case ProductGuiArchiveCleanupChoice::keep_old_folder:
      save_decision(migration, "keep");
      result.outcome = Outcome::kept;
      break;
    case ProductGuiArchiveCleanupChoice::do_not_remind:
      save_decision(migration, "do_not_remind");
      result.outcome = Outcome::do_not_remind;
      break;
    default:
      result.outcome = Outcome::nothing_to_do;
  }
  return result;
}

ProductGuiArchiveCleanupSessionResult run_product_gui_archive_cleanup_session(
    ProductGuiPlatformServices& services, const ArchiveInstallerMigrationResult& migration) {
  ProductGuiArchiveCleanupOperations operations;
  operations.show_message = [&services](const ProductGuiMessageRequest& request) { services.show_message(request); };
  operations.show_prompt = [&services](const ProductGuiArchiveCleanupPromptRequest& request) {
    return services.show_archive_cleanup_prompt(request);
  };
  operations.open_folder = [&services](const std::string& path) { return services.open_folder(path); };
  operations.move_to_trash = [&services](const std::string& path, std::string* error) {
    return services.move_archive_root_to_recycle_bin(path, error);
  };
  return run_product_gui_archive_cleanup_session(operations, migration);
}

void perform_first_run_migration(const std::wstring& manifest_path) {
  const ArchiveInstallerMigrationResult migration =
      manifest_path.empty()
          ? perform_pending_archive_installer_first_run_migration()
          : perform_archive_installer_first_run_migration_from_manifest_path(process_argument_bytes(manifest_path));
  if (!migration.attempted) return;
  if (migration.ok) {
    Logger::instance().log(LogCategory::updater, LogLevel::INFO,
                           "Archive-to-installer first-run migration complete: copied=", migration.copied_count,
                           ", skipped_existing=", migration.skipped_existing_count,
                           ", marker=zuvra_migration_complete.json");
    run_product_gui_archive_cleanup_session(product_gui_platform_services(), migration);
    return;
  }
  Logger::instance().log(LogCategory::updater, LogLevel::WARN,
                         "Archive-to-installer first-run migration failed; old archive folder was left intact and "
                         "migration will be retried on next startup. copied=",
                         migration.copied_count, ", failed=", migration.failed_count);
  product_gui_platform_services().show_message(
      {0, kTitle,
       "ZUVRA could not finish archive-to-installer migration.\n\nYour old archive folder was not changed. Restart "
       "ZUVRA after checking the installer migration package; the migration will retry.",
       ProductGuiDialogIcon::warning});
}

}  // namespace dtf::gui::runtime

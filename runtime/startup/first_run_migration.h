#pragma once

// The first start of the installed program after an archive copy: the
// settings of the old copy are migrated, the outcome is logged, and after a
// successful migration the operator is asked once what to do with the old
// folder (open it, move it to the trash, keep it, or stop asking). The
// decision is kept, so the question returns only while none was saved.
// Nothing here stops the start-up.

#include <functional>
#include <string>

#include "runtime/host/platform_services.h"
#include "services/updates/archive_installer_migration.h"

namespace dtf::gui::runtime {

struct ProductGuiArchiveCleanupOperations {
  std::function<void(const ProductGuiMessageRequest&)> show_message;
  std::function<ProductGuiArchiveCleanupChoice(const ProductGuiArchiveCleanupPromptRequest&)> show_prompt;
  std::function<ProductGuiDesktopResult(const std::string&)> open_folder;
  std::function<bool(const std::string&, std::string*)> move_to_trash;
};

enum class ProductGuiArchiveCleanupOutcome : int {
  nothing_to_do = 0,
  decided_earlier = 1,
  opened = 2,
  deleted = 3,
  kept = 4,
  do_not_remind = 5,
  unsafe_delete_blocked = 6,  // the folder was opened instead
  trash_failed = 7,           // the folder was opened instead; nothing saved
};

struct ProductGuiArchiveCleanupSessionResult {
  bool prompt_shown = false;
  ProductGuiArchiveCleanupOutcome outcome = ProductGuiArchiveCleanupOutcome::nothing_to_do;
};

// Once per ordinary start; `manifest_path` is the value of
// "--first-run-migration-manifest" (empty: look for a pending manifest).
void perform_first_run_migration(const std::wstring& manifest_path);

ProductGuiArchiveCleanupSessionResult run_product_gui_archive_cleanup_session(
    ProductGuiPlatformServices& services, const ArchiveInstallerMigrationResult& migration);
ProductGuiArchiveCleanupSessionResult run_product_gui_archive_cleanup_session(
    const ProductGuiArchiveCleanupOperations& operations, const ArchiveInstallerMigrationResult& migration);

}  // namespace dtf::gui::runtime

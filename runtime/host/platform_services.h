#pragma once

// Everything the runtime needs from the desktop (message boxes and prompts,
// opening a folder, the trash, the program's own folder, component
// installers, application updates) goes through this one interface, so the
// runtime and its tests never depend on a widget toolkit. Requests are plain
// records; answers are small enumerations.
//
// One process-wide instance serves the process. The program installs its
// desktop implementation at start; until then, and in every process that
// installs none, the headless services answer: messages go to the log and
// every prompt gives the safe answer of its kind (exit for the settings
// recovery, cancel for the colour configuration, the caller's default for
// the archive clean-up). Tests put their own instance in place.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dtf::gui::runtime {

// Native handle of a parent window (QWidget::winId); 0 for none.
using ProductGuiWindowHandle = std::uint64_t;

enum class ProductGuiDialogIcon : std::int32_t { information = 0, warning = 1, error = 2, question = 3 };

struct ProductGuiMessageRequest {
  ProductGuiWindowHandle window = 0;
  std::string title;
  std::string text;
  ProductGuiDialogIcon icon = ProductGuiDialogIcon::information;
};

enum class ProductGuiSettingsRecoveryChoice : std::int32_t {
  repair_and_load = 0,
  reset_to_defaults = 1,
  use_session_defaults = 2,
  retry = 3,
  exit = 4,
};

struct ProductGuiSettingsRecoveryPromptRequest {
  ProductGuiWindowHandle window = 0;
  std::string title;
  std::string message;
  std::string repair_label;
  std::string reset_label;
  std::string session_defaults_label;
  std::string retry_label;
  std::string exit_label;
  bool offer_repair = false;
  bool offer_reset = false;
  bool offer_session_defaults = false;
};

enum class ProductGuiArchiveCleanupChoice : std::int32_t {
  open_old_folder = 0,
  delete_old_folder = 1,
  keep_old_folder = 2,
  do_not_remind = 3,
};

struct ProductGuiArchiveCleanupPromptRequest {
  ProductGuiWindowHandle window = 0;
  std::string title;
  std::string message;
  std::string detail;
  std::string open_label;
  std::string delete_label;
  std::string keep_label;
  std::string do_not_remind_label;
  ProductGuiArchiveCleanupChoice default_choice = ProductGuiArchiveCleanupChoice::keep_old_folder;
};

enum class ProductGuiColorConfigChoice : std::int32_t {
  first_choice = 0,
  second_choice = 1,
  cancel = 2,
  extra_choice = 3,
};

struct ProductGuiColorConfigPromptRequest {
  ProductGuiWindowHandle window = 0;
  std::string title;
  std::string message;
  std::string first_label;
  std::string second_label;
  std::string extra_label;   // no button when empty
  std::string cancel_label;  // "Cancel" when empty
  bool offer_first = false;
  bool offer_second = false;
};

// The answer of open_folder.
struct ProductGuiDesktopResult {
  bool ok = false;
  std::string error;  // empty on success
};

// A modal question with buttons of its own (consent, keep-open choices):
// the buttons appear in list order; the default button is one marked
// default or the one whose id is `default_id`; `escape_id` names the
// button that Escape and closing the box choose (none when empty: closing
// answers `default_id`).
struct ProductGuiChoiceButton {
  std::string id;
  std::string label;
  bool is_default = false;
};

struct ProductGuiChoicePromptRequest {
  ProductGuiWindowHandle window = 0;
  std::string title;
  std::string message;
  ProductGuiDialogIcon icon = ProductGuiDialogIcon::question;
  std::vector<ProductGuiChoiceButton> buttons;
  std::string default_id;
  std::string escape_id;
  bool full_width_buttons = false;  // every button as wide as its whole caption
  std::string details;              // longer text behind a details button; may be empty
};

// A silent component install (the background AI pack).
struct ProductGuiRunSilentInstallerRequest {
  std::string installer_path;
  std::function<bool()> cancel_requested;
  std::string expected_model_path;        // empty when nothing is expected
  std::uint64_t expected_model_size = 0;  // 0 when nothing is expected
  std::function<void(const std::string&)> progress;
};

// The state of the platform's application-update framework.
struct ProductGuiAppUpdateResult {
  bool handled = false;  // the platform answered the request at all
  bool ok = false;
  bool can_check = false;
  bool check_in_progress = false;
  bool check_completed = false;
  bool update_available = false;
  std::uint64_t sequence = 0;
  std::string latest_version;
  std::string latest_build_id;
  std::string state;  // "checking", "check_unavailable", "ready", "mandatory_update_available"
  std::string message;
};

struct ProductGuiAppUpdateLaunchRequest {
  ProductGuiWindowHandle window = 0;
  std::string download_url;
  std::string fallback_download_url;
  std::string sha256;
  std::vector<std::string> required_files;
};

class ProductGuiPlatformServices {
 public:
  virtual ~ProductGuiPlatformServices() = default;

  virtual void show_message(const ProductGuiMessageRequest& request) = 0;
  virtual ProductGuiArchiveCleanupChoice show_archive_cleanup_prompt(
      const ProductGuiArchiveCleanupPromptRequest& request) = 0;
  virtual ProductGuiColorConfigChoice show_color_config_prompt(const ProductGuiColorConfigPromptRequest& request) = 0;
  virtual ProductGuiSettingsRecoveryChoice show_settings_recovery_prompt(
      const ProductGuiSettingsRecoveryPromptRequest& request) = 0;
  virtual ProductGuiDesktopResult open_folder(const std::string& path) = 0;
  virtual bool move_archive_root_to_recycle_bin(const std::string& path, std::string* error) = 0;
  virtual std::string app_executable_directory() = 0;
  virtual std::string component_install_root(const std::string& component) = 0;
  virtual bool run_silent_installer(const ProductGuiRunSilentInstallerRequest& request, std::string* error) = 0;

  // Application updates: by default the platform has no update framework
  // of its own and answers every request with the empty record.
  virtual bool handles_app_update_checks() const { return false; }
  virtual std::string app_update_pre_rip_guard_message() const {
    return "Application update checks are handled by the shared updater.";
  }
  virtual ProductGuiAppUpdateResult start_app_update_service() { return {}; }
  virtual ProductGuiAppUpdateResult probe_for_app_updates() { return {}; }
  virtual ProductGuiAppUpdateResult app_update_status() { return {}; }
  virtual ProductGuiAppUpdateResult check_for_app_updates() { return {}; }
  virtual ProductGuiAppUpdateResult launch_app_update(const ProductGuiAppUpdateLaunchRequest&) { return {}; }

  // The id of the chosen button; without a desktop, `default_id` (the safe
  // answer every caller puts there).
  virtual std::string show_choice_prompt(const ProductGuiChoicePromptRequest& request) { return request.default_id; }
};

// The services without a desktop: messages are logged (title and text),
// prompts give their safe answer, open_folder, the trash and installers
// refuse with a sentence, the executable's folder is the real one.
class HeadlessProductGuiPlatformServices : public ProductGuiPlatformServices {
 public:
  void show_message(const ProductGuiMessageRequest& request) override;
  ProductGuiArchiveCleanupChoice show_archive_cleanup_prompt(
      const ProductGuiArchiveCleanupPromptRequest& request) override;
  ProductGuiColorConfigChoice show_color_config_prompt(const ProductGuiColorConfigPromptRequest& request) override;
  ProductGuiSettingsRecoveryChoice show_settings_recovery_prompt(
      const ProductGuiSettingsRecoveryPromptRequest& request) override;
  ProductGuiDesktopResult open_folder(const std::string& path) override;
  bool move_archive_root_to_recycle_bin(const std::string& path, std::string* error) override;
  std::string app_executable_directory() override;
  std::string component_install_root(const std::string& component) override;
  bool run_silent_installer(const ProductGuiRunSilentInstallerRequest& request, std::string* error) override;
};

// The services in force: the test override when one is installed, else the
// instance the program installed, else the headless services. Never null.
ProductGuiPlatformServices& product_gui_platform_services();

// Installs the program's desktop services for the rest of the process (the
// previous instance, if any, is destroyed). Call once at start, before any
// worker runs.
void install_product_gui_platform_services(std::unique_ptr<ProductGuiPlatformServices> services);

// Installs an override that all later calls return; null removes it. Not
// owned: the test keeps it alive while installed.
void set_product_gui_platform_services_for_test(ProductGuiPlatformServices* services);

}  // namespace dtf::gui::runtime

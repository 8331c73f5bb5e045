// Stands in until the window frame is built: the panels exist side by
// side, nothing refreshes, no hook is called.
#include <QVBoxLayout>

#include <utility>

#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/menus.h"
#include "ui/main_window/preview_panel.h"
#include "ui/main_window/resize_splitter.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/direct_print_panel.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {

std::string normalized_output_target(const std::string&) { return "file"; }
QString main_window_title(const QString&, const QString&) { return {}; }

QtMainWindowPreview::QtMainWindowPreview(const MainWindowSnapshot& snapshot, MainWindowCallbacks callbacks)
    : callbacks_(std::move(callbacks)) {
  auto_refresh_ = callbacks_.auto_refresh;
  menus_ = new MainWindowMenus(*this);
  auto* root = new QWidget(this);
  root->setObjectName(QStringLiteral("qtMainRoot"));
  auto* layout = new QVBoxLayout(root);
  vertical_splitter_ = new ResizeSplitter(Qt::Vertical, root);
  horizontal_splitter_ = new ResizeSplitter(Qt::Horizontal, vertical_splitter_);
  preparation_list_ = new PreparationListWidget(*this, horizontal_splitter_);
  preview_panel_ = new PreviewPanel(*this, snapshot, horizontal_splitter_);
  direct_print_ready_splitter_ = new ResizeSplitter(Qt::Vertical, horizontal_splitter_);
  direct_print_panel_ = new DirectPrintPanel(*this, direct_print_ready_splitter_);
  ready_jobs_panel_ = new QWidget(direct_print_ready_splitter_);
  auto* ready_layout = new QVBoxLayout(ready_jobs_panel_);
  rip_output_header_ = new RipOutputColumnHeaderLabel(ready_jobs_panel_);
  rip_output_list_ = new RipOutputListWidget(*this, ready_jobs_panel_);
  ready_layout->addWidget(rip_output_header_);
  ready_layout->addWidget(rip_output_list_, 1);
  log_pane_ = new LogPane(*this, vertical_splitter_);
  layout->addWidget(vertical_splitter_, 1);
  setCentralWidget(root);
}

QtMainWindowPreview::~QtMainWindowPreview() = default;

bool QtMainWindowPreview::attached() const { return callbacks_.runtime || callbacks_.query_snapshot; }
std::uint64_t QtMainWindowPreview::native_window_id() const { return 0; }
UiLanguage QtMainWindowPreview::ui_language() const { return UiLanguage::English; }
QString QtMainWindowPreview::localized_text(UiTextKey) const { return {}; }
QString QtMainWindowPreview::localized_count_text(UiTextKey, std::uint64_t) const { return {}; }
QString QtMainWindowPreview::local_preview_text(const char* english, const char*) const {
  return QString::fromUtf8(english);
}
MainWindowSnapshot QtMainWindowPreview::query_runtime_snapshot() const { return {}; }
void QtMainWindowPreview::refresh_from_runtime(RuntimeRefreshSource) {}
void QtMainWindowPreview::refresh_from_runtime() {}
RuntimeRefreshSource QtMainWindowPreview::refresh_source_for_sender() const { return RuntimeRefreshSource::Explicit; }
void QtMainWindowPreview::flush_pending_preparation_quantity_edits() {}
void QtMainWindowPreview::commit_pending_rip_output_selection() {}
void QtMainWindowPreview::sync_list_item_widget_widths(QListWidget*) {}
void QtMainWindowPreview::queue_preparation_quantity_set(const std::string&, int) {}
void QtMainWindowPreview::set_focused_preparation_quantity_editor(QSpinBox*) {}
void QtMainWindowPreview::apply_snapshot(const MainWindowSnapshot&, bool) {}
void QtMainWindowPreview::restore_preparation_selection(const std::vector<std::string>&) {}
void QtMainWindowPreview::update_direct_print_snapshot(const MainWindowSnapshot&) {}
void QtMainWindowPreview::update_update_indicator_button(const MainWindowSnapshot&) {}
void QtMainWindowPreview::update_toolbar_button_state() {}
void QtMainWindowPreview::run_primary_action() {}
int QtMainWindowPreview::save_rip_outputs_to_folder(std::vector<std::string>) { return 0; }
int QtMainWindowPreview::send_rip_outputs_to_printer(std::vector<std::string>) { return 0; }
QString QtMainWindowPreview::selected_preparation_rip_button_text(int) const { return {}; }
bool QtMainWindowPreview::direct_print_has_queued_job() const { return false; }
bool QtMainWindowPreview::dispatch_runtime_command(const MainWindowCommandRequest&) { return false; }
void QtMainWindowPreview::present_runtime_command_result(const CommandResult&) {}
void QtMainWindowPreview::dispatch_direct_print_action(const std::string&) {}
std::vector<std::string> QtMainWindowPreview::selected_direct_print_ids() const { return {}; }
void QtMainWindowPreview::pump_startup_commands() {}
void QtMainWindowPreview::schedule_startup_command_pump(int) {}
void QtMainWindowPreview::clear_all_selection_and_preview() {}
std::vector<std::string> QtMainWindowPreview::selected_preparation_ids() const { return {}; }
std::vector<std::string> QtMainWindowPreview::selected_preparation_rip_target_ids() const { return {}; }
std::vector<std::string> QtMainWindowPreview::selected_savable_rip_output_ids() const { return {}; }
std::vector<std::string> QtMainWindowPreview::selected_rip_output_ids(bool) const { return {}; }
std::vector<std::string> QtMainWindowPreview::selected_save_to_folder_rip_output_ids() const { return {}; }
int QtMainWindowPreview::selected_rip_output_job_count(bool) const { return 0; }
int QtMainWindowPreview::send_selected_to_rip() { return 0; }
void QtMainWindowPreview::sync_selected_rip_output_from_queue_lists() {}
void QtMainWindowPreview::clear_right_queue_selection() {}
void QtMainWindowPreview::append_log_line_from_runtime(const std::string&) {}
bool QtMainWindowPreview::present_runtime_error(const UiErrorModel&) { return false; }
std::vector<UiErrorModel> QtMainWindowPreview::take_startup_errors() { return {}; }
PreviewCanvas* QtMainWindowPreview::preview_canvas() const {
  return preview_panel_ != nullptr ? preview_panel_->canvas() : nullptr;
}

}  // namespace dtf::qtui

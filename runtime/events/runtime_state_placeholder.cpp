// Stands in until the runtime state records and publishes: setters keep
// nothing, readers answer empty.
#include "runtime/events/runtime_state.h"

namespace dtf::gui::runtime {

void ProductGuiSelectionState::clear_preparation() {}
void ProductGuiSelectionState::clear_ready_output() {}
void ProductGuiSelectionState::replace_preparation(std::set<std::string>, std::string, std::string, bool) {}

void ProductGuiRuntimeState::set_status(std::string) {}
std::string ProductGuiRuntimeState::status_text() const { return {}; }
void ProductGuiRuntimeState::append_log_line(std::string) {}
std::string ProductGuiRuntimeState::recent_log_text() const { return {}; }
void ProductGuiRuntimeState::clear_log() {}
void ProductGuiRuntimeState::set_error(dtf::qtui::UiErrorModel) {}
void ProductGuiRuntimeState::clear_error() {}
void ProductGuiRuntimeState::replace_settings_state(ProductGuiSettingsBridgeState) {}
void ProductGuiRuntimeState::set_updater_state(std::string, std::string, bool) {}
void ProductGuiRuntimeState::set_hotfolder_status(std::string) {}
void ProductGuiRuntimeState::append_hotfolder_event(std::string, std::string, std::string) {}
void ProductGuiRuntimeState::set_background_ai_pack_install_inflight(bool) {}
void ProductGuiRuntimeState::capture_snapshot_state(const dtf::qtui::MainWindowSnapshot&) {}
void ProductGuiRuntimeState::apply_snapshot_overlay(dtf::qtui::MainWindowSnapshot&) const {}
ProductGuiEvent ProductGuiRuntimeState::publish_event(ProductGuiEvent event) { return event; }

ProductGuiQueueRowState queue_row_from_snapshot(const dtf::qtui::QueueRow&) { return {}; }

}  // namespace dtf::gui::runtime

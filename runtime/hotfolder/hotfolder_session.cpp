#include "runtime/hotfolder/hotfolder_session.h"

#include <utility>

namespace dtf::gui::runtime {

void ProductGuiHotFolderSession::configure_callbacks(ProductGuiHotFolderSessionCallbacks callbacks) {
  callbacks_ = std::move(callbacks);
}

void ProductGuiHotFolderSession::load_persistent_configuration() {}

void ProductGuiHotFolderSession::load_history() {}

void ProductGuiHotFolderSession::restore_runtime_state() {}

// Nothing is held, so nothing is lost: the (empty) state counts as saved.
bool ProductGuiHotFolderSession::persist_runtime_state() { return true; }

bool ProductGuiHotFolderSession::persist_history() { return true; }

void ProductGuiHotFolderSession::sync_service() {}

void ProductGuiHotFolderSession::stop_service() {}

ProductGuiHotFolderPendingEvents ProductGuiHotFolderSession::take_pending_events(std::size_t) { return {}; }

}  // namespace dtf::gui::runtime

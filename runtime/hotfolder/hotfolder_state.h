#pragma once

// The service's hot-folder members: the session that owns the hot-folder
// service and the application's hot-folder runtime state.

#include "runtime/hotfolder/hotfolder_session.h"

namespace dtf::gui::runtime {

struct HotFolderState {
  ProductGuiHotFolderSession session;
};

}  // namespace dtf::gui::runtime

#pragma once

// The service's import members: the import session and task, a request
// waiting for the managed-cache cleanup, the hot-folder ready file being
// imported.

namespace dtf::gui::runtime {

struct ImportState {};

}  // namespace dtf::gui::runtime

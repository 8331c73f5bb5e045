// Stands in until the sessions get their callbacks: they keep empty ones,
// which they skip.
#include "runtime/service/runtime_hooks.h"

namespace dtf::gui::runtime {

void configure_runtime_hotfolder_session_callbacks(ProductQtRuntimeService&) {}

void configure_runtime_import_session_callbacks(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime

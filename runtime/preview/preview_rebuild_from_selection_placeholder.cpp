// Stands in until the preview follows the selection: it stays as it is.
#include "runtime/preview/preview_rebuild_from_selection.h"

namespace dtf::gui::runtime {

void rebuild_preview_from_selection(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime

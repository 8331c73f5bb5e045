// Stands in until removed rows hand over their hot-folder sources: the
// sources stay where the hot folder found them.
#include "runtime/workspace/hotfolder_removed_sources.h"

namespace dtf::gui::runtime {

void finalize_runtime_hotfolder_sources_for_removed_rows(ProductQtRuntimeService&, const std::set<std::string>&,
                                                         const std::string&) {}

}  // namespace dtf::gui::runtime

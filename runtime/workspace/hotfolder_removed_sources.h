#pragma once

// What happens to the hot-folder sources of removed rows: marked processed
// or handed to the source finalization, as the hot folder's settings say.

#include <set>
#include <string>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Called while the removed rows are still in the list: it looks at them.
void finalize_runtime_hotfolder_sources_for_removed_rows(ProductQtRuntimeService& service,
                                                         const std::set<std::string>& removed,
                                                         const std::string& context);

}  // namespace dtf::gui::runtime

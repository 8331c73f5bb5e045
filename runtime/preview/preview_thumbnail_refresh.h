#pragma once

// A fresh thumbnail of a row reaches the sheets already on screen: every
// item that shows the row takes it (sharing its pixels), its crop is moved
// into the new bitmap, and each touched sheet gets a new fingerprint, all
// without a new nesting run. GUI thread.

#include "runtime/contract/preparation_row.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

void apply_runtime_thumbnail_to_current_preview_items(ProductQtRuntimeService& service,
                                                      const dtf::qtui::PreparationRow& row, bool publish);

}  // namespace dtf::gui::runtime

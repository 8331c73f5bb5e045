#pragma once

// The centre preview follows the selection.

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Rebuilds the preview from the current preparation (or ready-output)
// selection and records which row it shows.
void rebuild_preview_from_selection(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime

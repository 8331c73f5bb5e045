// Stands in until rows' source files are probed: no row has metadata.
#include "runtime/workspace/file_preview_meta.h"

namespace dtf::gui::runtime {

const RuntimeFilePreviewMeta* preview_meta_for_row(const ProductQtRuntimeService&, const dtf::qtui::PreparationRow&) {
  return nullptr;
}

const RuntimeFilePreviewMeta* preview_meta_for_row_id(const ProductQtRuntimeService&, std::string_view) {
  return nullptr;
}

}  // namespace dtf::gui::runtime

#include "runtime/preview/preview_coordinator.h"

namespace dtf::gui::runtime {

void ProductGuiPreviewCoordinator::clear_presentation() {
  sheets.clear();
  caption.clear();
}

void ProductGuiPreviewCoordinator::replace_presentation(std::vector<dtf::qtui::PreviewSheet> next,
                                                        std::string next_caption) {
  sheets = std::move(next);
  caption = std::move(next_caption);
}

void ProductGuiPreviewCoordinator::publish_selection(ProductGuiPreviewSelectionMetadata& metadata) const {
  metadata.caption = caption;
  metadata.has_sheets = !sheets.empty();
  if (sheets.empty()) {
    metadata.sheet_id.clear();
    metadata.anchor_key.clear();
    metadata.content_signature = 0;
    return;
  }
  const dtf::qtui::PreviewSheet& first = sheets.front();
  metadata.sheet_id = first.id;
  metadata.anchor_key = first.source_anchor_key;
  if (metadata.anchor_key.empty() && !first.items.empty()) metadata.anchor_key = first.items.front().id;
  metadata.content_signature = first.content_signature;
}

bool ProductGuiPreviewCoordinator::publish_snapshot(dtf::qtui::MainWindowSnapshot& snapshot) const {
  if (sheets.empty()) return false;
  // The snapshot's non-empty sheet list is what tells the window a preview
  // is present.
  snapshot.preview_sheets = sheets;
  snapshot.preview_caption = caption;
  return true;
}

}  // namespace dtf::gui::runtime

#pragma once

// The preview the window shows: its sheets, its caption and the
// preparation row it belongs to. Owned by the runtime service and used on
// the GUI thread only; the snapshot copies the sheets, which share their
// large pixel buffers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/contract/main_window_snapshot.h"
#include "runtime/contract/preview_model.h"

namespace dtf::gui::runtime {

struct ProductGuiPreviewSelectionMetadata {
  std::string caption;
  std::string sheet_id;
  std::string anchor_key;
  std::uint64_t content_signature = 0;
  bool has_sheets = false;
};

class ProductGuiPreviewCoordinator {
 public:
  void replace_sheets(std::vector<dtf::qtui::PreviewSheet> next) { sheets = std::move(next); }
  void append_sheet(dtf::qtui::PreviewSheet sheet) { sheets.push_back(std::move(sheet)); }
  void set_caption(std::string text) { caption = std::move(text); }
  bool is_active_row(std::string_view row_id) const { return row_id == active_row_id; }
  void set_active_row_id(std::string row_id) { active_row_id = std::move(row_id); }
  // The active row stays: a cleared preview still belongs to its row.
  void clear_presentation();
  void replace_presentation(std::vector<dtf::qtui::PreviewSheet> next, std::string next_caption);
  void publish_selection(ProductGuiPreviewSelectionMetadata& metadata) const;
  // False, and the snapshot untouched, when there are no sheets.
  bool publish_snapshot(dtf::qtui::MainWindowSnapshot& snapshot) const;

  std::vector<dtf::qtui::PreviewSheet> sheets;
  std::string caption;
  std::string active_row_id;
};

}  // namespace dtf::gui::runtime

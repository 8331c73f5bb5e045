#pragma once

// One row of the preparation list, the operator's workspace: a loose file
// ("file"), a nest ("nest") or a file inside a nest ("nest_file"). The
// runtime owns the list; the window receives a copy in every snapshot.
//
// Ids: "file:<n>" and "nest:<n>" take the workspace's id counter; a nested
// file is "nestfile:" + nest key + ":" + the id it had as a loose row. Every
// id is unique and never reused; nests and their files stand before the
// loose files, each nest's files directly after it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/contract/preview_model.h"

namespace dtf::qtui {

struct PreparationRow {
  std::string id;
  std::string parent_id;  // the nest's id for a "nest_file" row
  std::string kind;       // "file", "nest" or "nest_file"
  std::string title;
  std::string subtitle;        // the source path at import
  std::string thumbnail_path;  // the file previews and metadata are read from
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  std::int32_t thumbnail_width = 0;
  std::int32_t thumbnail_height = 0;
  PreviewImage thumbnail;
  std::vector<std::uint32_t> thumbnail_bgra;
  std::shared_ptr<const std::vector<std::uint32_t>> shared_thumbnail_bgra;
  std::string copies_text;      // "1 copy" or "<n> copies"
  std::string size_text;        // "Loading..." for a freshly imported row
  std::string dpi_text;         // "300+" or "<n> dpi"; empty when unknown
  std::string dpi_tone;         // "dpi:" + the clamped DPI; empty when unknown
  std::string nest_mode;        // "box", "vector" or "vector_grouped"
  std::string row_status_text;  // non-empty: busy indicator with this tooltip
  std::int32_t quantity = 1;
  bool can_edit_single_copy = false;
  bool edit_single_copy_active = false;
  bool crop_margin_detected = false;
  bool alpha_badge = false;
  bool warning_badge = false;
  bool fit_error = false;
  std::int32_t unplaced_count = 0;
  std::string unplaced_reason;
  bool expanded = false;
};

}  // namespace dtf::qtui

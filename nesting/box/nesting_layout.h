#pragma once

// Box nesting: rectangular artwork packed onto film sheets of a fixed width
// and bounded length, the default nest mode. Lengths are inches in single
// precision; x runs across the sheet, y along the film from 0.

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/types/source_crop_rect.h"
#include "core/types/sheet.h"

namespace dtf {

struct NestingItem {
  std::string id;
  std::string source_path;
  float width_in = 0.0F;
  float height_in = 0.0F;
  std::int32_t quantity = 1;  // below 1: no copies
  std::int32_t page_index = 0;
  std::int32_t page_count = 1;
  SourceCropRect crop;
  std::string title;
};

struct NestingResult {
  struct UnplacedItem {
    std::string id;  // copy name
    std::string source_id;
    std::string source_path;
    float width_in = 0.0F;
    float height_in = 0.0F;
    std::string reason;
    std::int32_t page_index = 0;
    std::int32_t page_count = 1;
    SourceCropRect crop;
    std::string title;
  };

  std::vector<Sheet> sheets;
  std::vector<UnplacedItem> unplaced;
  // sheet count x 1,000,000 + the single-precision sum of the used lengths,
  // truncated; lower is better.
  std::int32_t score = 0;
};

class NestingCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "Nesting cancelled."; }
};

// The score of a list of sheets (see NestingResult::score).
std::int32_t nesting_score(const std::vector<Sheet>& sheets);

class NestingLayout {
 public:
  float sheet_width = 0.0F;  // usable width
  float max_length = 0.0F;
  float gap = 0.0F;  // negative acts as 0
  std::int32_t max_sheets = 40;
  std::function<bool()> cancel;
  // When set, the random packing orders come from a generator of this call
  // seeded with it, so a request can be repeated exactly; otherwise from the
  // process-wide generator seeded once from the system's random device.
  std::optional<std::uint32_t> random_seed;

  // Throws NestingCancelled when `cancel` answers true, and std::runtime_error
  // when no candidate layout keeps the requested gap.
  NestingResult calculate(const std::vector<NestingItem>& items) const;

 private:
  friend struct NestingLayoutTestAccess;

  struct WorkItem {
    std::string id;  // copy name
    std::string source_id;
    std::string source_path;
    std::int32_t page_index = 0;
    std::int32_t page_count = 1;
    SourceCropRect crop;
    float width_in = 0.0F;
    float height_in = 0.0F;
    std::string title;
  };

  struct FreeRect {
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
  };

  struct BestFit {
    FreeRect rect;
    bool rotated = false;
  };

  struct WorkSheet {
    std::vector<PlacedItem> items;
    std::vector<FreeRect> free_rects;
    float used_length = 0.0F;
  };

  void poll_cancel() const;
  float effective_gap() const { return gap > 0.0F ? gap : 0.0F; }

  // Packing (box_packing.cpp).
  bool find_best_rect(const std::vector<FreeRect>& free_rects, float w, float h, bool prefer_height,
                      BestFit& best) const;
  void split_free_rects(WorkSheet& sheet, const FreeRect& placed_at, float placed_width, float placed_height,
                        float gap_in) const;
  std::vector<FreeRect> prune_rects(const std::vector<FreeRect>& rects) const;
  NestingResult try_pack(const std::vector<WorkItem>& items, bool prefer_height) const;
  NestingResult try_pack_shelf_rows(const std::vector<WorkItem>& items) const;
  std::string classify_unplaced_reason(const WorkItem& item) const;
  bool fits_empty_sheet(const WorkItem& item) const;
  std::string sheet_limit_reason() const;
  NestingResult::UnplacedItem unplaced_from(const WorkItem& item, std::string reason) const;
  void append_unplaced_from_work_items(NestingResult& result, const std::vector<WorkItem>& items) const;

  // Search and polish (nesting_layout.cpp, sheet_polish.cpp).
  void shuffle_inplace(std::vector<WorkItem>& items) const;
  void beautify_sheets(std::vector<Sheet>& sheets) const;
  void improve_sheet_tails(std::vector<Sheet>& sheets) const;
};

// Moves the copies of one sheet towards y = 0, each up against the copies
// above it that overlap it across the width (within the gap).
void compact_placed_items_y(std::vector<PlacedItem>& items, float gap);

bool sheets_respect_requested_gap(const std::vector<Sheet>& sheets, float gap, const std::function<bool()>& cancel);

}  // namespace dtf

#pragma once

// What the runtime knows about a preparation row's source file from probing
// it: pixel size, layout DPI, print size, alpha and layer facts, the Auto
// Crop rectangles, and the source's identity. Kept per row id; the row
// record itself carries only what the window shows.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/foundation/source_identity.h"
#include "core/types/source_crop_rect.h"
#include "runtime/contract/preparation_row.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

struct RuntimeFilePreviewMeta {
  std::string path;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  bool probe_flag = false;  // copied from the probed metadata (a CMYK source)
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float dpi_x = 96.0f;  // layout DPI; 96 before a probe
  float dpi_y = 96.0f;
  float print_width_in = 0.0f;
  float print_height_in = 0.0f;
  std::uint16_t probe_value = 0;  // copied from the probed metadata (channels per pixel)
  bool has_alpha = false;
  bool layered = false;
  bool white_or_extra_channels = false;
  bool alpha_optimization_excluded = false;
  SourceCropRect detected_crop;  // alpha bounds; all 0 when none
  SourceCropRect active_crop;    // the detected crop while Auto Crop is on
  bool probed = false;
  std::string error;  // a failed crop analysis
  // The identity of the path as captured by the probe, or, once recorded,
  // the identity the row's source had when it was imported or handed over
  // (with its exact version token). A recorded identity survives later
  // probes: it is what the row is compared against.
  SourceIdentitySnapshot source_identity;
  bool has_source_identity = false;  // recorded, not merely probed
  // RGB-only preview effects cannot keep this source's White or extra
  // channels.
  bool effects_unavailable = false;
  bool valid = false;  // print width and height above 0
};

// The metadata of the file rows, by row id.
class ProductGuiFilePreviewStore {
 public:
  // Stores the metadata under the row id, replacing an earlier one but
  // keeping an identity recorded there before.
  void set_metadata(const std::string& row_id, RuntimeFilePreviewMeta meta);
  const RuntimeFilePreviewMeta* metadata(const std::string& row_id) const;
  RuntimeFilePreviewMeta* metadata(const std::string& row_id);
  // The row's record, created (default) when missing.
  RuntimeFilePreviewMeta& metadata_or_default(const std::string& row_id);
  void erase(const std::string& row_id) { metadata_.erase(row_id); }
  // Moves the row's record to its new id.
  void transfer(const std::string& old_id, const std::string& new_id);
  const std::map<std::string, RuntimeFilePreviewMeta>& all() const { return metadata_; }

 private:
  std::map<std::string, RuntimeFilePreviewMeta> metadata_;
};

// The row's metadata, or null when it has none (yet): its own, else for a
// file inside a nest the one of the id it had as a loose row.
const RuntimeFilePreviewMeta* preview_meta_for_row(const ProductQtRuntimeService& service,
                                                   const dtf::qtui::PreparationRow& row);
const RuntimeFilePreviewMeta* preview_meta_for_row_id(const ProductQtRuntimeService& service, std::string_view row_id);

// Records the source identity on the row's metadata (created when missing,
// its path and pages seeded from the row).
void record_runtime_source_identity(ProductQtRuntimeService& service, const std::string& row_id,
                                    const SourceIdentitySnapshot& identity);

}  // namespace dtf::gui::runtime

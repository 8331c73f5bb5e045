#pragma once

// What processed (effect) previews leave behind on the GUI thread: the
// finished previews by processed key, the keys whose build failed (so a
// failing build is not retried for the same key), and the last usable
// processed preview of each row with its crop.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/types/source_crop_rect.h"

#include "runtime/contract/preview_model.h"
#include "runtime/workspace/row_ai_crop_state.h"

namespace dtf::gui::runtime {

struct RuntimeProcessedPreviewFailure {
  std::string row_id;
  std::string message;
  bool reported = false;
};

// What a processed build hands back through its future. The preview
// builds fill the image, its visible bounds (preview pixels), ok and error.
struct RuntimeProcessedPreviewCompletion {
  dtf::qtui::PreviewImage image;
  SourceCropRect content_bounds;
  bool ok = false;
  std::string error;
  std::string colour;
  std::string cache_path;
  bool reused_cache = false;
  bool wrote_cache = false;
};

// A row's finished authoritative processed source: the effect-processed
// page at no more than 300 DPI of its print size, with its visible crop.
struct RuntimeAuthoritativeProcessedSource {
  std::string colour;
  std::string source_key;
  std::string cache_path;
  SourceCropRect crop;
  std::uint32_t processed_width = 0;
  std::uint32_t processed_height = 0;
  dtf::qtui::PreviewImage thumbnail;
  std::shared_ptr<const std::vector<std::uint8_t>> rgba;  // straight RGBA; only before the file is written
  bool written_to_disk = false;
};

struct RuntimeAuthoritativeProcessedSourceFailure {
  std::string cache_path;
  std::string message;
};

struct RuntimeProcessedDetailPreviewFrame {
  std::string key;  // empty for an image shown without effects
  dtf::qtui::PreviewImage image;
  ProductGuiSessionCrop crop;
  bool has_crop = false;
};

// Bounded so a session that keeps failing cannot grow it without limit.
inline constexpr std::size_t kRuntimeProcessedPreviewFailureLimit = 64;

struct ProductGuiProcessedArtifactStore {
  std::map<std::string, dtf::qtui::PreviewImage> previews;
  std::map<std::string, RuntimeProcessedPreviewFailure> failures;
  std::map<std::string, RuntimeProcessedDetailPreviewFrame> last_frames;  // by row id
  std::map<std::string, RuntimeAuthoritativeProcessedSource> authoritative_sources;  // by row id
  std::map<std::string, RuntimeAuthoritativeProcessedSourceFailure> authoritative_failures;  // by row id

  // One per row; the one stored before is released.
  void set_authoritative_source(const std::string& row_id, RuntimeAuthoritativeProcessedSource source) {
    authoritative_sources[row_id] = std::move(source);
  }
  const RuntimeAuthoritativeProcessedSourceFailure* authoritative_source_failure(const std::string& row_id) const {
    auto it = authoritative_failures.find(row_id);
    return it == authoritative_failures.end() ? nullptr : &it->second;
  }

  // Nothing for an empty key or row; a new key into a full table empties
  // it first; an empty message gets a standard one.
  void record_failure(const std::string& key, const std::string& row_id, std::string message);
};

}  // namespace dtf::gui::runtime

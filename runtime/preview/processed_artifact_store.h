#pragma once

// What processed (effect) previews leave behind on the GUI thread: the
// finished previews by processed key, the keys whose build failed (so a
// failing build is not retried for the same key), and the last usable
// processed preview of each row with its crop.

#include <cstdint>
#include <map>
#include <string>

#include "runtime/contract/preview_model.h"
#include "runtime/workspace/row_ai_crop_state.h"

namespace dtf::gui::runtime {

struct RuntimeProcessedPreviewFailure {
  std::string row_id;
  std::string message;
  bool reported = false;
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

  // Nothing for an empty key or row; a new key into a full table empties
  // it first; an empty message gets a standard one.
  void record_failure(const std::string& key, const std::string& row_id, std::string message);
};

}  // namespace dtf::gui::runtime

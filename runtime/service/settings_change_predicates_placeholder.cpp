// Stands in until settings changes are compared aspect by aspect: every
// change counts, so callers rebuild everything (slower, never stale).
#include "runtime/service/settings_change_predicates.h"

namespace dtf::gui::runtime {

bool runtime_job_settings_affects_nest_layout(const JobSettings&, const JobSettings&) { return true; }
bool runtime_image_processing_affects_source_metadata(const ImageProcessingSettings&, const ImageProcessingSettings&) {
  return true;
}
bool runtime_image_processing_affects_preview_pixels(const ImageProcessingSettings&, const ImageProcessingSettings&) {
  return true;
}
bool runtime_sheet_annotations_affect_layout(const SheetAnnotationSettings&, const SheetAnnotationSettings&) {
  return true;
}
bool runtime_sheet_annotations_affect_visuals(const SheetAnnotationSettings&, const SheetAnnotationSettings&) {
  return true;
}

}  // namespace dtf::gui::runtime

#pragma once

// Whether a settings change matters for one aspect of what is shown, so that
// a save rebuilds only what it must.

#include "settings/document/image_processing_settings.h"
#include "settings/document/sheet_annotation_settings.h"
#include "settings/job/job_settings.h"

namespace dtf::gui::runtime {

bool runtime_job_settings_affects_nest_layout(const JobSettings& before, const JobSettings& after);
bool runtime_image_processing_affects_source_metadata(const ImageProcessingSettings& before,
                                                      const ImageProcessingSettings& after);
bool runtime_image_processing_affects_preview_pixels(const ImageProcessingSettings& before,
                                                     const ImageProcessingSettings& after);
bool runtime_sheet_annotations_affect_layout(const SheetAnnotationSettings& before,
                                             const SheetAnnotationSettings& after);
bool runtime_sheet_annotations_affect_visuals(const SheetAnnotationSettings& before,
                                              const SheetAnnotationSettings& after);

}  // namespace dtf::gui::runtime

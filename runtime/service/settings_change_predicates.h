#pragma once

// Whether a settings change matters for one aspect of what is shown, so that
// a save redoes only the work that depends on it (re-layout of nests and
// previews, new probes of the sources, new preview pixels, or only a redraw
// of the sheet labels); and the transfer of the printer part of one job
// settings value into another. Pure functions on settings values.
//
// Decimals compare "nearly equal" (both finite and within 1e-4; a NaN is
// never nearly equal to anything); everything else compares exactly.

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

// Copies the printer (device, remembered vendor choices, saved board output,
// print mode, channel map) from `source` into `target`; for a vendor printer
// also its settings, profile binding and ICC settings, while a board device
// gets back the board output saved while a vendor printer was chosen.
// Layout, white and ink-limit settings are never copied.
void runtime_apply_printer_settings(JobSettings& target, const JobSettings& source);

}  // namespace dtf::gui::runtime

#pragma once

// Probing a row's source file into its RuntimeFilePreviewMeta: pixel size,
// pages, the DPI the layout uses and the print size that follows, alpha and
// channel facts, the Auto Crop rectangle found in its alpha, and its source
// identity. Runs on the GUI thread and on file-preview workers; reads only
// its arguments and process-wide services. Slow probes leave a telemetry
// line.

#include <cstdint>
#include <string>

#include "runtime/workspace/file_preview_meta.h"
#include "settings/document/image_processing_settings.h"

namespace dtf::gui::runtime {

// Never throws: a source that cannot be probed gives a record that is not
// valid (and one WARN line); a failed crop analysis leaves its text in
// `error`.
RuntimeFilePreviewMeta runtime_probe_file_preview_meta(const std::string& path, std::uint32_t page_index,
                                                       const ImageProcessingSettings& settings);

}  // namespace dtf::gui::runtime

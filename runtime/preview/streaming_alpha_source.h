#pragma once

// The processed source of a row whose only pixel effect is alpha
// optimisation: the source streamed row by row at full resolution, each
// row's alpha optimised and written straight into the processed PNG while
// the box of visible pixels is tracked. Memory stays at a few rows. A
// cache file already there is checked against the source and scanned; one
// that fails the check is a leftover (an older version, a damaged file)
// and is replaced rather than reported for ever. Runs on the
// processed-source worker thread.

#include <cstdint>
#include <string>

#include "runtime/preview/processed_source_result.h"
#include "settings/document/image_processing_settings.h"

namespace dtf::gui::runtime {

RuntimeProcessedCropAnalysisResult run_runtime_streaming_alpha_source_worker(const std::string& source_path,
                                                                             std::uint32_t page_index,
                                                                             const ImageProcessingSettings& settings,
                                                                             const std::string& cache_path,
                                                                             bool preserve_colour);

}  // namespace dtf::gui::runtime

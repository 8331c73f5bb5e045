#pragma once

// The sheets a RIP job renders: the single-output preview sheet that shows
// one artwork exactly as it will be printed, and the nested sheets of a
// nest row (or of a file row with several copies or pages), checked for
// completeness, with each placed artwork's source switched to the image the
// RIP must read and the layout summary written back into the nest row.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nesting/box/nesting_layout.h"
#include "runtime/contract/preparation_row.h"
#include "runtime/contract/preview_model.h"
#include "runtime/preview/nesting_preview_request.h"
#include "settings/document/image_processing_settings.h"

namespace dtf {

struct NestingUnplacedSummary {
  std::int32_t unplaced_count = 0;
  std::map<std::string, std::int32_t> unplaced_by_file;
  std::map<std::string, std::string> first_reason_by_file;
};

NestingUnplacedSummary summarize_unplaced_instances(const NestingResult& result);
// Undoes the copy naming of nesting ("logo_12" -> "logo").
std::string fallback_source_file_id_from_instance(const std::string& copy_name);
// True when every copy was placed; otherwise `error` says how many were not.
bool validate_complete_nesting_result_for_rip(const NestingResult& result, const std::string& nest_name,
                                              std::string& error);

}  // namespace dtf

namespace dtf::gui::runtime {

class ProductQtRuntimeService;
struct RuntimeOptionalRipOmissions;
struct RuntimeRipJobRequest;

// One sheet, or empty when the row has no printable size.
std::vector<dtf::qtui::PreviewSheet> build_single_output_preview(const ProductQtRuntimeService& service,
                                                                 const dtf::qtui::PreparationRow& row,
                                                                 bool use_original);
// Nests the row's artwork (a nest's files, or a file row's copies) on the
// job's film, synchronously.
dtf::gui::QtNestingPreviewBuildResult build_nesting_preview_for_row(const ProductQtRuntimeService& service,
                                                                    const dtf::qtui::PreparationRow& row,
                                                                    const std::set<std::string>& original_ids);
void apply_nest_layout_summary_to_row(ProductQtRuntimeService& service, const std::string& row_id,
                                      const dtf::gui::QtNestingPreviewBuildResult& result);
// Every placed item reads the source its row resolves to.
bool apply_runtime_rip_sources_to_sheets(const ProductQtRuntimeService& service, std::vector<Sheet>& sheets,
                                         std::string& error, const ImageProcessingSettings& settings,
                                         const std::set<std::string>& alpha_omitted,
                                         const std::set<std::string>& bypassed);

}  // namespace dtf::gui::runtime

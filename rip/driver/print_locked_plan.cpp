#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "rip/compositor/strip_compositor.h"
#include "rip/driver/print_locked_pipeline.h"

namespace dtf {
namespace {

constexpr double kTwoPow63 = 9223372036854775808.0;

std::int64_t source_origin_px(double inches, std::uint32_t dpi, std::uint32_t pad) {
  const double v = inches * dpi;
  if (!std::isfinite(v) || std::fabs(v) > kTwoPow63) {
    throw std::length_error("PrintLockedDropMapPipeline: placement source coordinate overflow");
  }
  return static_cast<std::int64_t>(std::round(v)) - static_cast<std::int64_t>(pad);
}

// The key of a rendered label: everything that shapes its pixels, nothing
// of its position, so identical labels share their drop maps.
std::string annotation_render_key(const SheetAnnotationLabel& label, std::uint32_t dpi) {
  const auto S = [dpi](float inches) {
    return static_cast<std::uint32_t>(std::max(1.0, std::ceil(static_cast<double>(inches) * dpi - 0.0001)));
  };
  std::ostringstream key;
  key.imbue(std::locale::classic());
  key << "annotation-dropmap-v1|" << print_locked::quoted_key_text(label.text) << "|"
      << print_locked::quoted_key_text(label.font_family) << "|" << (label.bold ? "1" : "0")
      << (label.italic ? "1" : "0") << (label.underline ? "1" : "0") << "|" << label.color_rgb << "|"
      << S(label.width_in) << "," << S(label.height_in) << "," << S(std::max(label.font_height_in, 0.01f)) << ","
      << S(std::max(label.font_height_in * 0.5f, 0.01f)) << "," << S(std::max(label.logo_height_in, 0.01f)) << "|"
      << (label.has_logo ? "1" : "0") << "|" << print_locked::quoted_key_text(label.logo_path) << "|";
  const std::uint32_t n = label.data_matrix_size_modules;
  key << n << "|";
  const bool valid = n >= 10 && n <= 144 && label.data_matrix_modules.size() == std::size_t{n} * n;
  std::string modules(std::size_t{n} * n, '0');
  if (valid) {
    for (std::size_t i = 0; i < modules.size(); ++i) modules[i] = label.data_matrix_modules[i] != 0 ? '1' : '0';
  }
  key << modules;
  return key.str();
}

}  // namespace

PrintLockedDropMapPipeline::PrintLockedDropMapPipeline(PrintLockedDropMapPipelineConfig config, const Sheet& sheet,
                                                       const FinalDropMapExecutionPlan& plan,
                                                       const StripCompositor& compositor, const RipEngine& engine)
    : config_(std::move(config)), sheet_(sheet), plan_(plan), compositor_(compositor), engine_(engine),
      pool_(&process_rip_cache_budget_pool()) {}

PrintLockedDropMapPipeline::~PrintLockedDropMapPipeline() {
  reference_blocks_.clear();
  group_spools_.clear();
  canonical_bundles_.clear();
  cache_.reset();
  pool_->release(&pool_);
}

void PrintLockedDropMapPipeline::prepare() {
  if (prepared_) throw std::logic_error("PrintLockedDropMapPipeline: prepare called more than once");
  check_cancelled();
  build_runtime_plan();
  validate_non_overlapping_geometry();
  select_and_build_reusable_groups();
  prepared_ = true;
}

const PrintLockedDropMapPipeline::PlacementRuntime& PrintLockedDropMapPipeline::runtime_at(std::uint64_t index) const {
  if (index >= runtimes_.size()) throw std::out_of_range("PrintLockedDropMapPipeline: runtime index out of range");
  return runtimes_[static_cast<std::size_t>(index)];
}

std::uint32_t PrintLockedDropMapPipeline::sheet_source_width() const {
  const double w = std::ceil(static_cast<double>(compositor_.config().sheet_width_in) *
                                 compositor_.config().source_dpi -
                             0.0001);
  return w > 0.0 ? static_cast<std::uint32_t>(std::min(w, 4294967295.0)) : 0u;
}

void PrintLockedDropMapPipeline::set_device_geometry(PlacementRuntime& r, std::uint32_t sheet_source_width,
                                                     std::uint32_t sheet_source_height,
                                                     const char* zero_rows_message) const {
  const PrintLockedDropMapPipelineConfig& c = config_;
  if (r.local_width == 0 || c.source_dpi == 0 || c.device_x_dpi == 0 || r.local_height == 0 || c.device_y_dpi == 0) {
    throw std::invalid_argument("PrintLockedDropMapPipeline: invalid device extent");
  }
  r.device_width = print_locked::local_device_extent(r.local_width, c.source_dpi, c.device_x_dpi);
  r.device_height = print_locked::local_device_extent(r.local_height, c.source_dpi, c.device_y_dpi);
  r.device_x = print_locked::placement_device_origin(r.source_x, r.local_width, sheet_source_width, r.device_width,
                                                     c.sheet_device_width, c.source_dpi, c.device_x_dpi);
  r.device_y = print_locked::placement_device_origin(r.source_y, r.local_height, sheet_source_height,
                                                     r.device_height, c.sheet_device_height, c.source_dpi,
                                                     c.device_y_dpi);
  r.mask_phase = print_locked::mask_phase_for_key(r.render_key);
  r.blocks = print_locked::split_blocks(r.local_height, c.source_dpi, c.device_y_dpi, c.block_source_rows,
                                        zero_rows_message);
}

void PrintLockedDropMapPipeline::build_runtime_plan() {
  const PrintLockedDropMapPipelineConfig& c = config_;
  if (c.source_dpi == 0 || c.device_x_dpi == 0 || c.device_y_dpi == 0 || c.block_source_rows == 0 ||
      c.sheet_device_width == 0 || c.sheet_device_height == 0 || c.channels.empty()) {
    throw std::invalid_argument("PrintLockedDropMapPipeline: incomplete runtime configuration");
  }
  const std::size_t items = sheet_.items.size();
  if (plan_.placements.size() != items) {
    throw std::invalid_argument("PrintLockedDropMapPipeline: planner/item count mismatch");
  }
  const std::uint32_t sheet_w = sheet_source_width();
  const std::uint32_t sheet_h = compositor_.image_h_px();
  runtimes_.clear();
  runtimes_.reserve(items);
  for (std::size_t i = 0; i < items; ++i) {
    const FinalDropMapPlacementPlan& entry = plan_.placements[i];
    if (entry.placement_index != i || entry.placement_index >= items || entry.placement_index > 4294967294ull ||
        entry.reference_index >= items || entry.render_key.empty() || entry.group_size == 0) {
      throw std::invalid_argument("PrintLockedDropMapPipeline: invalid placement plan");
    }
    const PlacedItem& item = sheet_.items[i];
    const auto geometry = compositor_.local_placement_geometry(item, c.local_pad_px);
    PlacementRuntime r;
    r.placement_index = i;
    r.group_leader = entry.reference_index;
    r.group_size = entry.group_size;
    r.render_key = entry.render_key;
    r.local_width = geometry.local_width;
    r.local_height = geometry.local_height;
    r.source_x = source_origin_px(item.x_in, c.source_dpi, c.local_pad_px);
    r.source_y = source_origin_px(item.y_in, c.source_dpi, c.local_pad_px);
    set_device_geometry(r, sheet_w, sheet_h, "PrintLockedDropMapPipeline: source block maps to zero device rows");
    runtimes_.push_back(std::move(r));
  }

  annotation_labels_ = compositor_.annotation_labels();
  if (annotation_labels_.size() >= 4294967295ull - items) {
    throw std::length_error("PrintLockedDropMapPipeline: too many annotation placements");
  }
  std::map<std::string, std::vector<std::uint64_t>> by_key;
  for (std::size_t i = 0; i < annotation_labels_.size(); ++i) {
    const SheetAnnotationLabel& label = annotation_labels_[i];
    const auto geometry = compositor_.local_annotation_geometry(label, c.local_pad_px);
    PlacementRuntime r;
    r.placement_index = runtimes_.size();
    r.group_leader = 0;
    r.group_size = 1;
    r.annotation_index = static_cast<std::int64_t>(i);
    r.render_key = annotation_render_key(label, c.source_dpi);
    r.local_width = geometry.local_width;
    r.local_height = geometry.local_height;
    r.source_x = source_origin_px(label.x_in, c.source_dpi, c.local_pad_px);
    r.source_y = source_origin_px(label.y_in, c.source_dpi, c.local_pad_px);
    set_device_geometry(r, sheet_w, sheet_h, "PrintLockedDropMapPipeline: annotation maps to zero device rows");
    by_key[r.render_key].push_back(r.placement_index);
    runtimes_.push_back(std::move(r));
  }
  for (const auto& [key, members] : by_key) {
    for (const std::uint64_t index : members) {
      runtimes_[index].group_leader = members.front();
      runtimes_[index].group_size = members.size();
    }
  }
  for (const PlacementRuntime& r : runtimes_) {
    if (r.group_leader >= runtimes_.size()) {
      throw std::runtime_error("PrintLockedDropMapPipeline: reuse group geometry mismatch");
    }
    const PlacementRuntime& leader = runtimes_[r.group_leader];
    if (leader.render_key != r.render_key || leader.group_size != r.group_size ||
        leader.local_width != r.local_width || leader.local_height != r.local_height ||
        leader.device_width != r.device_width || leader.device_height != r.device_height) {
      throw std::runtime_error("PrintLockedDropMapPipeline: reuse group geometry mismatch");
    }
  }
}

}  // namespace dtf

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/concurrency/thread_pool.h"
#include "rip/compositor/strip_compositor.h"
#include "rip/driver/channel_screening_stage.h"
#include "rip/driver/occupancy_masks.h"
#include "rip/driver/print_locked_pipeline.h"
#include "rip/driver/rip_hardware_profile.h"
#include "rip/driver/stage_timing.h"
#include "rip/engine/row_chunks.h"

namespace dtf {

StripBuffer PrintLockedDropMapPipeline::compose_placement_strip(const PlacementRuntime& runtime,
                                                               std::uint32_t first_row, std::uint32_t rows) const {
  const std::size_t items = sheet_.items.size();
  if (runtime.connected_members.empty()) {
    if (runtime.annotation_index < 0) {
      if (runtime.placement_index >= items) {
        throw std::out_of_range("PrintLockedDropMapPipeline: placement index out of range");
      }
      return compositor_
          .compose_local_placement_strip(sheet_.items[runtime.placement_index], config_.local_pad_px, first_row, rows)
          .strip;
    }
    const auto label = static_cast<std::size_t>(runtime.annotation_index);
    if (label >= annotation_labels_.size()) {
      throw std::out_of_range("PrintLockedDropMapPipeline: annotation index out of range");
    }
    return compositor_.compose_local_annotation_strip(annotation_labels_[label], config_.local_pad_px, first_row, rows)
        .strip;
  }
  std::vector<std::size_t> member_items;
  std::vector<SheetAnnotationLabel> member_labels;
  for (const std::uint64_t m : runtime.connected_members) {
    if (m < items) {
      member_items.push_back(static_cast<std::size_t>(m));
    } else {
      const std::uint64_t label = m - items;
      if (label >= annotation_labels_.size()) {
        throw std::out_of_range("PrintLockedDropMapPipeline: annotation index out of range");
      }
      member_labels.push_back(annotation_labels_[label]);
    }
  }
  return compositor_
      .compose_local_group_strip(member_items, member_labels, runtime.source_x, runtime.source_y, runtime.local_width,
                                 runtime.local_height, first_row, rows)
      .strip;
}

std::unique_ptr<PrintLockedDropMapPipeline::PreparedBlock> PrintLockedDropMapPipeline::prepare_block(
    const PlacementRuntime& runtime, const BlockGeometry& geometry) {
  const auto start = std::chrono::steady_clock::now();
  check_cancelled();
  auto block = std::make_unique<PreparedBlock>();
  block->runtime = &runtime;
  block->geometry = geometry;
  const std::uint32_t halo = config_.halo_source_rows;
  const std::uint32_t first = geometry.source_row > halo ? geometry.source_row - halo : 0;
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{geometry.source_row} + geometry.source_rows + halo,
                                                    runtime.local_height);
  block->window_first_row = first;
  block->window_rows = static_cast<std::uint32_t>(end - first);
  block->strip = compose_placement_strip(runtime, first, block->window_rows);

  const std::uint32_t width = runtime.local_width;
  const std::uint32_t rows = block->window_rows;
  const std::uint64_t plane_bytes = std::uint64_t{width} * rows;
  const unsigned threads = detail::row_parallel_thread_count(rows, width, engine_.config().performance);
  check_cancelled();
  if (config_.color_occupancy) {
    block->occupancy_mask = compute_color_occupancy_mask_from_channels(block->strip.planes, block->strip.assignments,
                                                                       width, rows, threads);
  }
  check_cancelled();
  const std::uint8_t* white_reference = nullptr;
  if (block->strip.white_before_adjust.size() >= plane_bytes) {
    white_reference = block->strip.white_before_adjust.data();
  } else if (const auto* w = channel_ptr_for_assignment(block->strip.planes, block->strip.assignments,
                                                        OutputChannelAssignment::W, 4, plane_bytes)) {
    white_reference = w->data();
  }
  std::vector<std::uint8_t> light_mask;
  if (config_.device_domain_choke && config_.adaptive_light_protection) {
    // The reference only where the streaming road passes it too (hybrid),
    // so a reused placement prints exactly like a freshly screened one.
    const bool hybrid = engine_.config().white_choke_algorithm == RipWhiteChokeAlgorithm::hybrid;
    light_mask = compute_adaptive_white_light_protection_mask_from_channels(
        block->strip.planes, block->strip.assignments, width, rows, config_.light_protection_percent,
        hybrid ? white_reference : nullptr, threads);
  }
  check_cancelled();
  if (!block->occupancy_mask.empty() && config_.device_domain_choke) {
    const std::uint8_t* explicit_white =
        block->strip.explicit_white.size() >= plane_bytes ? block->strip.explicit_white.data() : nullptr;
    block->choke_context = engine_.build_device_domain_choke_context(
        block->occupancy_mask.data(), width, rows, first, runtime.local_height, explicit_white, white_reference,
        light_mask.empty() ? nullptr : light_mask.data());
    block->has_choke_context = true;
  }
  if (runtime.local_height == 0 || config_.source_dpi == 0 || config_.device_y_dpi == 0) {
    throw std::invalid_argument("PrintLockedDropMapPipeline: invalid source/device mapping");
  }
  const float r = static_cast<float>(config_.source_dpi) / static_cast<float>(config_.device_y_dpi);
  const std::uint32_t device_height = print_locked::local_device_extent(runtime.local_height, config_.source_dpi,
                                                                        config_.device_y_dpi);
  const std::uint32_t window_device_row =
      std::min(device_height, static_cast<std::uint32_t>(std::round(static_cast<float>(first) / r)));
  block->device_crop_rows = geometry.device_row - window_device_row;

  bool needs_zero = block->strip.planes.size() < config_.channels.size();
  for (std::size_t c = 0; c < config_.channels.size() && !needs_zero; ++c) needs_zero = block->strip.planes[c].empty();
  if (needs_zero) block->zero_plane.assign(static_cast<std::size_t>(plane_bytes), 0);
  stats_.prepare_ns += elapsed_ns(start);
  return block;
}

DropMap PrintLockedDropMapPipeline::render_prepared_channel(const PreparedBlock& block, std::size_t channel,
                                                            RipEngine::ProcessScratch& scratch) const {
  const auto start = std::chrono::steady_clock::now();
  if (block.runtime == nullptr || channel >= config_.channels.size()) {
    throw std::invalid_argument("PrintLockedDropMapPipeline: invalid prepared channel request");
  }
  check_cancelled();
  const std::uint8_t* source = nullptr;
  if (channel < block.strip.planes.size() && !block.strip.planes[channel].empty()) {
    source = block.strip.planes[channel].data();
  } else if (!block.zero_plane.empty()) {
    source = block.zero_plane.data();
  } else {
    throw std::logic_error("PrintLockedDropMapPipeline: prepared zero source is missing");
  }
  const bool colour = output_channel_assignment_is_color(config_.channels[channel]);
  const std::uint8_t* occupancy = colour && !block.occupancy_mask.empty() ? block.occupancy_mask.data() : nullptr;
  const PlacementRuntime& runtime = *block.runtime;
  DropMap screened = engine_.process_strip_with_mask_phase(
      source, runtime.local_width, block.window_rows, block.window_first_row, runtime.local_height,
      runtime.mask_phase, static_cast<std::int32_t>(channel), occupancy, nullptr,
      block.has_choke_context ? &block.choke_context : nullptr, &scratch);
  const std::uint32_t rows = block.geometry.device_rows;
  if (screened.height < block.device_crop_rows || screened.height - block.device_crop_rows < rows) {
    throw std::runtime_error("PrintLockedDropMapPipeline: invalid screened row crop");
  }
  DropMap map;
  map.width = screened.width;
  map.height = rows;
  map.allocate();
  if (!map.empty()) {
    std::memcpy(map.data.data(), screened.row(block.device_crop_rows), std::size_t{map.width} * rows);
  }
  screen_work_ns_.fetch_add(elapsed_ns(start), std::memory_order_relaxed);
  return map;
}

FinalDropMapBundle PrintLockedDropMapPipeline::finish_prepared_block(PreparedBlock& block, std::vector<DropMap> maps,
                                                                     bool canonical) {
  const auto start = std::chrono::steady_clock::now();
  if (block.runtime == nullptr || maps.size() != config_.channels.size()) {
    throw std::invalid_argument("PrintLockedDropMapPipeline: invalid prepared block result");
  }
  FinalDropMapBundle bundle;
  bundle.maps = std::move(maps);
  bundle.validate();
  stats_.screened_source_pixels += std::uint64_t{block.runtime->local_width} * block.window_rows;
  if (!canonical) ++stats_.reference_block_builds;
  stats_.finish_ns += elapsed_ns(start);
  return bundle;
}

bool PrintLockedDropMapPipeline::screen_in_parallel() const {
  return !rip_live_print_resource_reservation_active() && config_.channel_pool != nullptr &&
         config_.channel_pool->worker_count() >= 2 && config_.channels.size() >= 2;
}

FinalDropMapBundle PrintLockedDropMapPipeline::render_block(const PlacementRuntime& runtime,
                                                            const BlockGeometry& geometry, bool canonical) {
  std::unique_ptr<PreparedBlock> block = prepare_block(runtime, geometry);
  const std::size_t channels = config_.channels.size();
  std::vector<DropMap> maps(channels);
  engine_.prepare_x_table(runtime.local_width, runtime.device_width);
  if (screen_in_parallel()) {
    std::vector<RipEngine::ProcessScratch> scratch(channels);
    run_ordered_future_batch(
        channels,
        [&](std::size_t c) {
          return config_.channel_pool->submit(
              [this, &block, &scratch, c] { return render_prepared_channel(*block, c, scratch[c]); });
        },
        [&](std::size_t c, DropMap map) { maps[c] = std::move(map); });
  } else {
    RipEngine::ProcessScratch scratch;
    for (std::size_t c = 0; c < channels; ++c) maps[c] = render_prepared_channel(*block, c, scratch);
  }
  check_cancelled();
  return finish_prepared_block(*block, std::move(maps), canonical);
}

FinalDropMapBundle PrintLockedDropMapPipeline::render_full_bundle(const PlacementRuntime& runtime) {
  check_cancelled();
  FinalDropMapBundle full;
  full.maps.resize(config_.channels.size());
  for (DropMap& map : full.maps) {
    map.width = runtime.device_width;
    map.height = runtime.device_height;
    map.allocate();
  }
  for (const BlockGeometry& geometry : runtime.blocks) {
    check_cancelled();
    const FinalDropMapBundle part = render_block(runtime, geometry, true);
    if (part.width() != runtime.device_width || part.height() != geometry.device_rows) {
      throw std::runtime_error("PrintLockedDropMapPipeline: canonical block geometry mismatch");
    }
    for (std::size_t c = 0; c < full.maps.size(); ++c) {
      std::memcpy(full.maps[c].row(geometry.device_row), part.maps[c].data.data(),
                  std::size_t{runtime.device_width} * geometry.device_rows);
    }
  }
  full.validate();
  ++stats_.canonical_group_builds;
  return full;
}

}  // namespace dtf

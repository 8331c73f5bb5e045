#include "rip/driver/channel_screening_stage.h"

#include <chrono>
#include <cstring>
#include <future>
#include <stdexcept>

#include "core/concurrency/thread_pool.h"
#include "core/concurrency/thread_priority.h"
#include "rip/driver/occupancy_masks.h"
#include "rip/driver/rip_hardware_profile.h"
#include "rip/driver/stage_timing.h"

namespace dtf {
void crop_drop_map_rows(DropMap& map, std::uint32_t top_rows, std::uint32_t rows) {
  if (map.height < top_rows || map.height - top_rows < rows) throw std::runtime_error("StreamRip: invalid DropMap crop rows");
  const std::size_t width = map.width;
  if (map.data.size() < (std::size_t{top_rows} + rows) * width) {
    throw std::runtime_error("StreamRip: DropMap crop storage is incomplete");
  }
  if (top_rows != 0) std::memmove(map.data.data(), map.data.data() + top_rows * width, rows * width);
  map.data.resize(rows * width);
  map.height = rows;
}

StreamingStripResult screen_prepared_strip(const StreamingStripContext& c, PreparedStreamingStrip p) {
  ScopedBackgroundThreadPriority background;
  StreamingStripResult r;
  r.strip_y = p.strip_y;
  r.strip_h = p.strip_h;
  r.device_y = static_cast<std::uint32_t>(p.device_y);
  r.process_pixels = p.process_pixels;
  r.compose_ns = p.compose_ns;
  r.occupancy_ns = p.occupancy_ns;
  r.light_protection_ns = p.light_protection_ns;
  r.core_planes = std::move(p.core_planes);

  const std::uint64_t bytes = std::uint64_t{c.width} * p.process_h;
  const std::uint8_t* occupancy = !p.occupancy_mask.empty() && c.occupancy_needed ? p.occupancy_mask.data() : nullptr;
  const std::uint8_t* light = !p.light_protection_mask.empty() && c.light_protection
                                  ? p.light_protection_mask.data()
                                  : nullptr;
  RipEngine::DeviceDomainChokeContext choke;
  const RipEngine::DeviceDomainChokeContext* choke_ptr = nullptr;
  if (occupancy != nullptr && c.device_domain_choke) {
    const auto clock = std::chrono::steady_clock::now();
    const std::uint8_t* explicit_white = p.strip.explicit_white.size() >= bytes ? p.strip.explicit_white.data() : nullptr;
    const std::uint8_t* white = nullptr;
    if (p.strip.white_before_adjust.size() >= bytes) {
      white = p.strip.white_before_adjust.data();
    } else if (const auto* w = channel_ptr_for_assignment(p.strip.planes, p.strip.assignments,
                                                          OutputChannelAssignment::W, 4, bytes)) {
      white = w->data();
    }
    choke = c.engine->build_device_domain_choke_context(occupancy, c.width, p.process_h, p.process_y0, c.total_rows,
                                                         explicit_white, white, light);
    choke_ptr = &choke;
    r.choke_context_ns = elapsed_ns(clock);
  }

  const std::size_t channels = c.assignments.size();
  r.drop_maps.resize(channels);
  r.channel_rip_ns.assign(channels, 0);
  std::vector<const std::uint8_t*> inputs(channels);
  std::vector<const std::uint8_t*> choke_planes(channels);
  for (std::size_t i = 0; i < channels; ++i) {
    if (i < p.strip.planes.size() && !p.strip.planes[i].empty()) {
      inputs[i] = p.strip.planes[i].data();
    } else {
      if (c.zero_plane->size() < bytes) c.zero_plane->assign(static_cast<std::size_t>(bytes), 0);
      inputs[i] = c.zero_plane->data();
    }
    choke_planes[i] = output_channel_assignment_is_color(c.assignments[i]) ? occupancy : nullptr;
  }

  const auto screen_channel = [&](std::size_t i, RipEngine::ProcessScratch& scratch) {
    const auto clock = std::chrono::steady_clock::now();
    ChannelRipResult result;
    result.map = c.engine->process_strip(inputs[i], c.width, p.process_h, p.process_y0, c.total_rows,
                                         static_cast<std::int32_t>(i), choke_planes[i], nullptr, choke_ptr, &scratch);
    if (p.has_halo) {
      crop_drop_map_rows(result.map, static_cast<std::uint32_t>(p.top_halo_device_rows),
                         static_cast<std::uint32_t>(p.device_rows));
    }
    result.elapsed_ns = elapsed_ns(clock);
    return result;
  };
  const auto collect = [&r](std::size_t i, ChannelRipResult result) {
    r.channel_rip_ns[i] += result.elapsed_ns;
    r.device_pixels += std::uint64_t{result.map.width} * result.map.height;
    r.drop_maps[i] = std::move(result.map);
  };
  if (c.parallel_channels && c.channel_pool != nullptr && !rip_live_print_resource_reservation_active()) {
    run_ordered_future_batch(
        channels,
        [&](std::size_t i) {
          return c.channel_pool->submit([&screen_channel, &c, i] { return screen_channel(i, (*c.channel_scratch)[i]); });
        },
        collect);
  } else {
    for (std::size_t i = 0; i < channels; ++i) collect(i, screen_channel(i, *c.sequential_scratch));
  }
  return r;
}

}  // namespace dtf

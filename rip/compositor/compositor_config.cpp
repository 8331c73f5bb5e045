#include "rip/compositor/compositor_config.h"

namespace dtf {

std::vector<OutputChannelAssignment> compositor_plane_assignments(const CompositorConfig& config) {
  using A = OutputChannelAssignment;
  const OutputChannelMap slots = config.output_slots.empty() ? OutputChannelMap{A::C, A::M, A::Y, A::K, A::W}
                                                             : config.output_slots;
  OutputChannelMap planes = output_channel_plane_assignments(slots);
  if (planes.size() < config.channels) planes.resize(config.channels, A::Off);
  return planes;
}

}  // namespace dtf

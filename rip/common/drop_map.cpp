#include "rip/common/drop_map.h"

#include <cstring>
#include <stdexcept>

namespace dtf {

void RipAllocationFailure::add_outer_context(const RipAllocationContext& outer) {
  if (context_.stage == nullptr) context_.stage = outer.stage;
  if (context_.buffer == nullptr && outer.buffer != nullptr) {
    context_.buffer = outer.buffer;
    context_.requested_buffer_bytes = outer.requested_buffer_bytes;
  }
  if (outer.sheet_count != 0) {
    context_.sheet_number = outer.sheet_number;
    context_.sheet_count = outer.sheet_count;
  }
  if (context_.source_width_px == 0 && outer.source_width_px != 0) {
    context_.source_width_px = outer.source_width_px;
    context_.source_height_px = outer.source_height_px;
  }
  if (outer.canvas_width_px != 0) {
    context_.canvas_width_px = outer.canvas_width_px;
    context_.canvas_height_px = outer.canvas_height_px;
    context_.device_width_px = outer.device_width_px;
    context_.device_height_px = outer.device_height_px;
  }
}

void DropMap::allocate() {
  if (width == 0 || height == 0) {
    data.clear();
    return;
  }
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height;
  if (bytes > kMaxBytes) throw std::length_error("DropMap: allocation exceeds 2 GiB cap");
  RipAllocationContext context;
  context.buffer = "device_drop_plane";
  context.requested_buffer_bytes = bytes;
  observe_rip_allocation(context, [&] {
    const auto n = static_cast<std::size_t>(bytes);
    if (data.capacity() >= n) {
      data.resize(n);
      std::memset(data.data(), 0, n);
      return;
    }
    // Release first so old and new storage are never held together.
    DropBytes().swap(data);
    data.resize(n);
  });
}

}  // namespace dtf

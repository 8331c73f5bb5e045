#pragma once

// The second streaming stage: the planes of one prepared strip screened
// into one drop map per RIP channel, on the channel pool or one after the
// other, with the halo rows cut off the device result. Also the ordered
// future batch the full-buffer road and the print-locked pipeline share.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "rip/common/drop_map.h"
#include "rip/driver/strip_preparation.h"

namespace dtf {

struct ChannelRipResult {
  DropMap map;
  std::uint64_t elapsed_ns = 0;
};

struct StreamingStripResult {
  std::uint32_t strip_y = 0;
  std::uint32_t strip_h = 0;
  std::uint32_t device_y = 0;
  std::uint64_t process_pixels = 0;
  std::uint64_t device_pixels = 0;
  std::uint64_t compose_ns = 0;
  std::uint64_t occupancy_ns = 0;
  std::uint64_t light_protection_ns = 0;
  std::uint64_t choke_context_ns = 0;
  std::vector<std::uint64_t> channel_rip_ns;
  std::vector<std::vector<std::uint8_t>> core_planes;
  std::vector<DropMap> drop_maps;  // sheet device width x the strip's device rows
};

// Submits all n tasks before awaiting any, then hands the results to
// `collect` strictly in index order. The first failure in index order
// (of a task or of `collect`) leaves, but only after every submitted task
// has ended, so no task outlives the buffers it reads.
template <typename Submit, typename Collect>
void run_ordered_future_batch(std::size_t n, Submit&& submit, Collect&& collect) {
  using Future = decltype(submit(std::size_t{0}));
  std::vector<Future> futures;
  futures.reserve(n);
  std::exception_ptr failure;
  try {
    for (std::size_t i = 0; i < n; ++i) futures.push_back(submit(i));
  } catch (...) {
    failure = std::current_exception();
  }
  for (std::size_t i = 0; i < futures.size(); ++i) {
    try {
      auto result = futures[i].get();
      if (!failure) collect(i, std::move(result));
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

StreamingStripResult screen_prepared_strip(const StreamingStripContext& context, PreparedStreamingStrip strip);

// Drops the top `top_rows` device rows of `map` and keeps the next `rows`,
// in place (one move, no second buffer).
void crop_drop_map_rows(DropMap& map, std::uint32_t top_rows, std::uint32_t rows);

}  // namespace dtf

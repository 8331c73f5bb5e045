#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/concurrency/thread_pool.h"
#include "rip/driver/channel_screening_stage.h"
#include "rip/driver/dropmap_strip_assembler.h"
#include "rip/driver/print_locked_pipeline.h"
#include "rip/driver/stage_timing.h"
#include "rip/engine/row_chunks.h"

namespace dtf {
struct PrintLockedDropMapPipeline::PendingReferenceBlock {
  const PlacementRuntime* runtime = nullptr;
  std::uint64_t block_index = 0;
  std::int64_t first_row = 0;  // sheet device rows, end exclusive
  std::int64_t end_row = 0;
  std::unique_ptr<PreparedBlock> prepared;
  std::vector<DropMap> maps;
};

std::vector<DropMap> PrintLockedDropMapPipeline::render_sheet_strip(std::uint32_t first_row, std::uint32_t rows) {
  if (!prepared_) throw std::logic_error("PrintLockedDropMapPipeline: render requested before prepare");
  const std::uint32_t sheet_height = config_.sheet_device_height;
  if (rows == 0 || first_row >= sheet_height || sheet_height - first_row < rows) {
    throw std::invalid_argument("PrintLockedDropMapPipeline: invalid output strip geometry");
  }
  if (first_row != next_output_row_) {
    throw std::invalid_argument("PrintLockedDropMapPipeline: output strips must be contiguous and ordered");
  }
  check_cancelled();
  refresh_cache_budget();

  const std::size_t channels = config_.channels.size();
  auto start = std::chrono::steady_clock::now();
  DropMapStripAssembler assembler(config_.sheet_device_width, sheet_height, first_row, rows,
                                  static_cast<std::uint32_t>(channels),
                                  has_device_overlaps_ ? DropMapStripAssembler::OverlapPolicy::PixelOwnership
                                                       : DropMapStripAssembler::OverlapPolicy::DisjointRectangles);
  assembler.set_row_threads(
      detail::row_parallel_thread_count(rows, config_.sheet_device_width, engine_.config().performance));
  stats_.assembler_init_ns += elapsed_ns(start);
  stats_.assembler_peak_bytes = std::max(stats_.assembler_peak_bytes, assembler.memory_bytes());
  const auto scatter = [&](const FinalDropMapBundle& bundle, const PlacementRuntime& r, std::int64_t y) {
    const auto begin = std::chrono::steady_clock::now();
    assembler.scatter(bundle, r.device_x, y, static_cast<std::uint32_t>(r.placement_index), true);
    stats_.assembler_peak_bytes = std::max(stats_.assembler_peak_bytes, assembler.memory_bytes());
    stats_.scatter_ns += elapsed_ns(begin);
  };

  const std::int64_t s = first_row;
  const std::int64_t e = s + rows;
  std::vector<PendingReferenceBlock> pending;
  for (const PlacementRuntime& r : runtimes_) {
    check_cancelled();
    if (r.absorbed || r.device_y >= e || r.device_y + static_cast<std::int64_t>(r.device_height) <= s) continue;
    if (r.uses_cached_bundle) {
      const auto found = canonical_bundles_.find(r.group_leader);
      if (found == canonical_bundles_.end()) {
        throw std::logic_error("PrintLockedDropMapPipeline: selected canonical bundle is missing");
      }
      scatter(*found->second, r, r.device_y);
      continue;
    }
    for (std::size_t k = 0; k < r.blocks.size(); ++k) {
      check_cancelled();
      const BlockGeometry& block = r.blocks[k];
      const std::int64_t m = r.device_y + block.device_row;
      const std::int64_t n = m + block.device_rows;
      if (m >= e || n <= s) continue;
      if (const auto spooled = group_spools_.find(r.group_leader); spooled != group_spools_.end()) {
        const FinalDropMapSpool& spool = *spooled->second;
        const std::string key = "spooled-block:" + std::to_string(r.group_leader) + ":" + std::to_string(k);
        const std::uint64_t estimate = estimate_final_dropmap_bundle_memory_bytes(r.device_width, block.device_rows,
                                                                                  channels);
        try {
          const auto bundle = cache_->get_or_build(
              key, estimate, [&spool, k] { return spool.read_block(k); },
              [this] {
                check_cancelled();
                return false;
              });
          scatter(*bundle, r, m);
        } catch (const FinalDropMapCacheCapacityError&) {
          scatter(spool.read_block(k), r, m);  // used once, not kept
        }
        continue;
      }
      const auto kept = reference_blocks_.find({r.placement_index, k});
      if (kept != reference_blocks_.end()) {
        scatter(kept->second, r, m);
        if (n <= e || e == sheet_height) {
          const std::uint64_t bytes = kept->second.memory_bytes();
          if (bytes > reference_bytes_) {
            throw std::logic_error("PrintLockedDropMapPipeline: reference byte accounting underflow");
          }
          reference_bytes_ -= bytes;
          reference_blocks_.erase(kept);
        }
        continue;
      }
      if (s != 0 && m < s) throw std::logic_error("PrintLockedDropMapPipeline: active reference block is missing");
      PendingReferenceBlock p;
      p.runtime = &r;
      p.block_index = k;
      p.first_row = m;
      p.end_row = n;
      p.prepared = prepare_block(r, block);
      p.maps.resize(channels);
      pending.push_back(std::move(p));
    }
  }

  // Screen the new blocks in batches of one grid shape, so each shares the
  // engine's column table and a channel task covers all blocks of a batch.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<PendingReferenceBlock*>> batches;
  for (PendingReferenceBlock& p : pending) batches[{p.runtime->local_width, p.runtime->device_width}].push_back(&p);
  for (auto& [shape, blocks] : batches) {
    check_cancelled();
    engine_.prepare_x_table(shape.first, shape.second);
    if (screen_in_parallel()) {
      std::vector<RipEngine::ProcessScratch> scratch(channels);
      run_ordered_future_batch(
          channels,
          [&](std::size_t c) {
            return config_.channel_pool->submit([this, &blocks, &scratch, c] {
              std::vector<DropMap> maps;
              maps.reserve(blocks.size());
              for (const PendingReferenceBlock* p : blocks) {
                maps.push_back(render_prepared_channel(*p->prepared, c, scratch[c]));
              }
              return maps;
            });
          },
          [&](std::size_t c, std::vector<DropMap> maps) {
            if (maps.size() != blocks.size()) {
              throw std::logic_error("PrintLockedDropMapPipeline: channel batch size mismatch");
            }
            for (std::size_t j = 0; j < blocks.size(); ++j) blocks[j]->maps[c] = std::move(maps[j]);
          });
    } else {
      RipEngine::ProcessScratch scratch;
      for (PendingReferenceBlock* p : blocks) {
        for (std::size_t c = 0; c < channels; ++c) p->maps[c] = render_prepared_channel(*p->prepared, c, scratch);
      }
    }
  }

  for (PendingReferenceBlock& p : pending) {
    check_cancelled();
    FinalDropMapBundle bundle = finish_prepared_block(*p.prepared, std::move(p.maps), false);
    p.prepared.reset();
    scatter(bundle, *p.runtime, p.first_row);
    if (p.end_row > e && e < sheet_height) {
      const auto key = std::make_pair(p.runtime->placement_index, p.block_index);
      if (reference_blocks_.count(key) != 0) continue;
      const std::uint64_t bytes = bundle.memory_bytes();
      if (bytes > std::numeric_limits<std::uint64_t>::max() - reference_bytes_) {
        throw std::length_error("PrintLockedDropMapPipeline: reference byte count overflow");
      }
      reference_bytes_ += bytes;
      stats_.reference_peak_bytes = std::max(stats_.reference_peak_bytes, reference_bytes_);
      reference_blocks_.emplace(key, std::move(bundle));
    }
  }
  stats_.scatter_bytes += assembler.scattered_bytes();
  next_output_row_ += rows;
  if (next_output_row_ == sheet_height && !reference_blocks_.empty()) {
    throw std::logic_error("PrintLockedDropMapPipeline: reference blocks remain after final strip");
  }
  account_cache_memory();
  return assembler.take_channels();
}

}  // namespace dtf

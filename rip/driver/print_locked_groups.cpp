#include <algorithm>
#include <stdexcept>

#include "rip/driver/memory_snapshot.h"
#include "rip/driver/print_locked_pipeline.h"
#include "rip/driver/rip_hardware_profile.h"
#include "rip/driver/saturating_math.h"

namespace dtf {
namespace {

constexpr auto kBudgetRefreshInterval = std::chrono::milliseconds(250);

struct Candidate {
  std::uint64_t group_leader = 0;
  std::uint64_t group_size = 0;
  std::uint64_t estimated_bytes = 0;
  std::string render_key;
  bool selected = false;
  bool in_memory = false;
  std::uint64_t spool_memory_bytes = 0;  // 0: the spool's payload goes to disk
};

// The rows of every block of `runtime` from `bundle` into a new spool.
std::unique_ptr<FinalDropMapSpool> spool_from_bundle(const PrintLockedDropMapPipeline::PlacementRuntime& runtime,
                                                     const FinalDropMapBundle& bundle, const std::string& directory,
                                                     std::uint32_t channels, const std::function<void()>& check) {
  auto spool = std::make_unique<FinalDropMapSpool>(directory, runtime.device_width, runtime.device_height, channels, 0,
                                                   0);
  for (const BlockGeometry& block : runtime.blocks) {
    if (check) check();
    spool->append_rows(bundle, block.device_row, block.device_rows);
  }
  return spool;
}

void seal_spool(FinalDropMapSpool& spool) {
  if (spool.finished() || spool.rows_appended() != spool.height() || spool.bytes_appended() != spool.payload_bytes()) {
    throw std::runtime_error("FinalDropMapSpool: incomplete canonical raster");
  }
  spool.finish();
}

}  // namespace

SystemMemorySnapshot PrintLockedDropMapPipeline::memory_snapshot() const {
  return config_.memory_snapshot_provider ? config_.memory_snapshot_provider() : read_system_memory_snapshot();
}

std::uint64_t PrintLockedDropMapPipeline::cache_memory_in_use() const {
  if (!cache_) return stats_.packed_memory_bytes;
  const FinalDropMapCache::Stats s = cache_->stats();
  return saturating_add_u64(saturating_add_u64(s.resident_bytes, s.reserved_bytes), stats_.packed_memory_bytes);
}

void PrintLockedDropMapPipeline::account_cache_memory() {
  if (!cache_) return;
  const std::uint64_t m = cache_memory_in_use();
  cache_memory_peak_bytes_ = std::max(cache_memory_peak_bytes_, m);
  if (config_.automatic_cache_budget) pool_->commit(&pool_, config_.cache_budget_bytes, m);
}

void PrintLockedDropMapPipeline::mark_cached_runtimes() {
  for (PlacementRuntime& r : runtimes_) {
    r.uses_cached_bundle = !r.absorbed && canonical_bundles_.count(r.group_leader) != 0;
  }
}

void PrintLockedDropMapPipeline::count_reuse(const PlacementRuntime& leader) {
  const std::uint64_t reused = leader.group_size - 1;
  stats_.reused_placements += reused;
  const std::size_t items = sheet_.items.size();
  if (leader.connected_members.empty()) {
    (leader.annotation_index < 0 ? stats_.reused_images : stats_.reused_annotations) += reused;
  } else {
    for (const std::uint64_t m : leader.connected_members) {
      (m < items ? stats_.reused_images : stats_.reused_annotations) += reused;
    }
  }
}

void PrintLockedDropMapPipeline::select_and_build_reusable_groups() {
  if (!config_.reuse_enabled || (!config_.automatic_cache_budget && config_.cache_budget_bytes == 0)) return;
  const std::uint64_t channels = config_.channels.size();
  std::vector<Candidate> candidates;
  for (const PlacementRuntime& r : runtimes_) {
    if (r.absorbed || r.placement_index != r.group_leader || r.group_size < 2) continue;
    candidates.push_back(Candidate{r.group_leader, r.group_size,
                                   estimate_final_dropmap_bundle_memory_bytes(r.device_width, r.device_height, channels),
                                   r.render_key});
  }
  if (candidates.empty()) return;
  for (const Candidate& c : candidates) {
    stats_.cache_demand_bytes = saturating_add_u64(stats_.cache_demand_bytes, c.estimated_bytes);
  }
  if (config_.automatic_cache_budget) {
    if (config_.spool_directory.empty()) {
      throw std::invalid_argument("Automatic RIP cache needs a temporary backing directory");
    }
    const std::uint64_t grant = pool_->request(&pool_, stats_.cache_demand_bytes, 0, memory_snapshot(),
                                               rip_live_print_resource_reservation_active());
    config_.cache_budget_bytes = grant;
    pool_->commit(&pool_, grant, 0);
    next_budget_refresh_ = std::chrono::steady_clock::now() + kBudgetRefreshInterval;
  }
  stats_.cache_current_budget_bytes = config_.cache_budget_bytes;
  stats_.cache_budget_bytes = config_.cache_budget_bytes;

  // The most copies first; among equals the cheapest, then a stable order.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.group_size != b.group_size) return a.group_size > b.group_size;
    if (a.estimated_bytes != b.estimated_bytes) return a.estimated_bytes < b.estimated_bytes;
    return a.render_key < b.render_key;
  });
  const std::uint64_t budget = config_.cache_budget_bytes;
  std::uint64_t committed = 0;
  std::uint64_t decode_headroom = 0;  // room to decode one spooled block at a time
  std::uint64_t packed = 0;
  for (Candidate& c : candidates) {
    const std::uint64_t remaining = saturating_sub_u64(budget, committed);
    if (remaining >= decode_headroom && c.estimated_bytes <= remaining - decode_headroom) {
      c.selected = c.in_memory = true;
      committed += c.estimated_bytes;
      continue;
    }
    if (config_.spool_directory.empty()) continue;
    c.selected = true;
    const PlacementRuntime& leader = runtime_at(c.group_leader);
    const std::uint64_t h = FinalDropMapSpool::estimate_memory_bytes(leader.device_width, leader.device_height,
                                                                     static_cast<std::uint32_t>(channels),
                                                                     leader.blocks.size());
    std::uint64_t headroom = decode_headroom;
    for (const BlockGeometry& block : leader.blocks) {
      headroom = std::max(headroom,
                          estimate_final_dropmap_bundle_memory_bytes(leader.device_width, block.device_rows, channels));
    }
    if (headroom <= remaining && h <= remaining - headroom) {
      c.spool_memory_bytes = h;
      committed += h;
      packed += h;
      decode_headroom = headroom;
    }
  }
  cache_ = std::make_unique<FinalDropMapCache>(saturating_sub_u64(budget, packed));

  for (const Candidate& c : candidates) {
    if (!c.selected) continue;
    check_cancelled();
    const PlacementRuntime& leader = runtime_at(c.group_leader);
    if (c.in_memory) {
      try {
        auto bundle = cache_->get_or_build(
            c.render_key, c.estimated_bytes, [this, &leader] { return render_full_bundle(leader); },
            [this] {
              check_cancelled();
              return false;
            });
        canonical_bundles_[c.group_leader] = std::move(bundle);
      } catch (const FinalDropMapCacheCapacityError&) {
        continue;  // its placements fall back to reference blocks
      }
    } else {
      auto spool = std::make_unique<FinalDropMapSpool>(config_.spool_directory, leader.device_width,
                                                       leader.device_height, static_cast<std::uint32_t>(channels),
                                                       c.spool_memory_bytes, leader.blocks.size());
      for (const BlockGeometry& block : leader.blocks) {
        check_cancelled();
        const FinalDropMapBundle part = render_block(leader, block, true);
        if (part.width() != leader.device_width || part.height() != block.device_rows) {
          throw std::runtime_error("PrintLockedDropMapPipeline: spool block geometry mismatch");
        }
        spool->append_rows(part, 0, block.device_rows);
      }
      seal_spool(*spool);
      ++stats_.canonical_group_builds;
      if (spool->in_memory()) {
        ++stats_.packed_memory_group_builds;
        stats_.packed_memory_bytes += FinalDropMapSpool::estimate_memory_bytes(
            spool->width(), spool->height(), spool->channels(), spool->blocks().capacity());
      } else {
        ++stats_.spooled_group_builds;
        stats_.spool_bytes += spool->payload_bytes();
      }
      group_spools_[c.group_leader] = std::move(spool);
    }
    count_reuse(leader);
  }
  mark_cached_runtimes();
  account_cache_memory();
}

void PrintLockedDropMapPipeline::refresh_cache_budget() {
  if (!config_.automatic_cache_budget || !cache_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!config_.memory_snapshot_provider && now < next_budget_refresh_) return;
  next_budget_refresh_ = now + kBudgetRefreshInterval;
  account_cache_memory();
  const std::uint64_t in_use = cache_memory_in_use();
  const std::uint64_t grant = pool_->request(&pool_, stats_.cache_demand_bytes, in_use, memory_snapshot(),
                                             rip_live_print_resource_reservation_active());
  if (grant == config_.cache_budget_bytes) return;

  const std::uint32_t channels = static_cast<std::uint32_t>(config_.channels.size());
  for (auto& [leader, spool] : group_spools_) {
    if (stats_.packed_memory_bytes <= grant) break;
    if (!spool->in_memory()) continue;
    check_cancelled();
    const std::uint64_t size = FinalDropMapSpool::estimate_memory_bytes(spool->width(), spool->height(),
                                                                        spool->channels(), spool->blocks().capacity());
    spool->spill_to_disk();
    stats_.packed_memory_bytes = saturating_sub_u64(stats_.packed_memory_bytes, size);
    stats_.spool_bytes += spool->bytes_appended();
    ++stats_.spooled_group_builds;
    ++stats_.cache_pressure_spills;
  }
  for (;;) {
    try {
      cache_->set_budget_bytes(saturating_sub_u64(grant, stats_.packed_memory_bytes));
      break;
    } catch (const FinalDropMapCacheCapacityError&) {
      if (canonical_bundles_.empty()) {
        throw std::logic_error("RIP cache has an active reader at a memory-budget boundary");
      }
      check_cancelled();
      auto moved = canonical_bundles_.begin();
      const PlacementRuntime& leader = runtime_at(moved->first);
      auto spool = spool_from_bundle(leader, *moved->second, config_.spool_directory, channels,
                                     [this] { check_cancelled(); });
      seal_spool(*spool);
      stats_.spool_bytes += spool->bytes_appended();
      ++stats_.spooled_group_builds;
      ++stats_.cache_pressure_spills;
      group_spools_[moved->first] = std::move(spool);
      canonical_bundles_.erase(moved);
    }
  }
  mark_cached_runtimes();
  config_.cache_budget_bytes = grant;
  stats_.cache_current_budget_bytes = grant;
  stats_.cache_budget_bytes = std::max(stats_.cache_budget_bytes, grant);
  ++stats_.cache_budget_changes;
  account_cache_memory();
}

PrintLockedDropMapPipelineStats PrintLockedDropMapPipeline::stats() const {
  PrintLockedDropMapPipelineStats s = stats_;
  for (const auto& [leader, spool] : group_spools_) {
    s.spool_read_bytes += spool->read_bytes();
    s.spool_read_ns += spool->read_ns();
    s.spool_checksum_ns += spool->checksum_ns();
    s.spool_decode_ns += spool->decode_ns();
  }
  s.screen_work_ns = screen_work_ns_.load(std::memory_order_relaxed);
  if (cache_) {
    s.cache = cache_->stats();
    s.cache.resident_bytes += stats_.packed_memory_bytes;
    s.cache.peak_bytes = config_.automatic_cache_budget ? cache_memory_peak_bytes_
                                                        : s.cache.peak_bytes + stats_.packed_memory_bytes;
  }
  return s;
}

}  // namespace dtf

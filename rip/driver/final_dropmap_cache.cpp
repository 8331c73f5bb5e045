#include "rip/driver/final_dropmap_cache.h"

#include <chrono>
#include <limits>
#include <utility>

namespace dtf {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// Per-bundle overhead: the bundle object, and one map record per slot.
constexpr std::uint64_t kBundleBytes = 24;
constexpr std::uint64_t kMapRecordBytes = 32;

std::uint64_t cache_add(std::uint64_t a, std::uint64_t b, const char* label) {
  if (a > kMax - b) throw std::length_error(std::string("FinalDropMapCache: ") + label + " byte count overflow");
  return a + b;
}

[[noreturn]] void throw_cancelled() { throw std::runtime_error("FinalDropMapCache: operation cancelled"); }

}  // namespace

std::uint64_t FinalDropMapBundle::memory_bytes() const {
  const std::uint64_t slots = maps.capacity();
  if (slots > (kMax - kBundleBytes) / kMapRecordBytes) {
    throw std::length_error("FinalDropMapCache: bundle metadata byte count overflow");
  }
  std::uint64_t bytes = kBundleBytes + slots * kMapRecordBytes;
  for (const DropMap& map : maps) bytes = cache_add(bytes, map.data.capacity(), "bundle");
  return bytes;
}

void FinalDropMapBundle::validate() const {
  if (maps.empty()) throw std::invalid_argument("FinalDropMapBundle: no channel planes");
  const std::uint32_t w = maps.front().width;
  const std::uint32_t h = maps.front().height;
  if (w == 0 || h == 0) throw std::invalid_argument("FinalDropMapBundle: empty dimensions");
  const std::uint64_t pixels = static_cast<std::uint64_t>(w) * h;
  for (const DropMap& map : maps) {
    if (map.width != w || map.height != h || map.data.size() != pixels) {
      throw std::invalid_argument("FinalDropMapBundle: channel dimensions or storage mismatch");
    }
  }
}

std::uint64_t estimate_final_dropmap_bundle_memory_bytes(std::uint32_t width, std::uint32_t height,
                                                         std::uint64_t channels) {
  if (width == 0 || height == 0 || channels == 0) {
    throw std::invalid_argument("FinalDropMapBundle: cannot estimate empty dimensions");
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  if (channels > kMax / pixels) throw std::length_error("FinalDropMapBundle: estimated payload byte count overflow");
  if (channels >= (std::uint64_t{1} << 59)) {
    throw std::length_error("FinalDropMapBundle: estimated metadata byte count overflow");
  }
  const std::uint64_t metadata = kBundleBytes + channels * kMapRecordBytes;
  const std::uint64_t payload = channels * pixels;
  if (metadata > kMax - payload) throw std::length_error("FinalDropMapBundle: estimated payload byte count overflow");
  return metadata + payload;
}

FinalDropMapCache::FinalDropMapCache(std::uint64_t budget_bytes) : budget_bytes_(budget_bytes) {}

void FinalDropMapCache::throw_if_cancelled(const Cancelled& cancelled) {
  if (cancelled && cancelled()) throw_cancelled();
}

std::uint64_t FinalDropMapCache::budget_bytes() const {
  std::lock_guard lock(mutex_);
  return budget_bytes_;
}

FinalDropMapCache::Stats FinalDropMapCache::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

void FinalDropMapCache::set_budget_bytes(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  const std::uint64_t old = budget_bytes_;
  budget_bytes_ = bytes;
  // No key is empty, so the empty key protects nothing.
  if (!evict_until_fits_locked(0, std::string())) {
    budget_bytes_ = old;
    throw FinalDropMapCacheCapacityError("FinalDropMapCache: cannot reduce a budget pinned by active entries");
  }
}

std::uint64_t FinalDropMapCache::accounted_bytes_locked() const {
  return cache_add(stats_.resident_bytes, stats_.reserved_bytes, "accounted");
}

void FinalDropMapCache::update_peak_locked() {
  const std::uint64_t accounted = accounted_bytes_locked();
  if (accounted > stats_.peak_bytes) stats_.peak_bytes = accounted;
}

bool FinalDropMapCache::fits_locked(std::uint64_t needed) const {
  return budget_bytes_ >= needed && accounted_bytes_locked() <= budget_bytes_ - needed;
}

bool FinalDropMapCache::evict_until_fits_locked(std::uint64_t needed, const std::string& protected_key) {
  while (!fits_locked(needed)) {
    auto victim = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const Entry& entry = *it->second;
      // A bundle some caller still holds is pinned: evicting it would free
      // nothing. Copies of the pointer are only made under this lock, so a
      // count of 1 cannot grow behind our back.
      if (it->first == protected_key || entry.state != Entry::ready || entry.bundle.use_count() != 1) continue;
      if (victim == entries_.end() || entry.last_use < victim->second->last_use) victim = it;
    }
    if (victim == entries_.end()) return false;
    const std::uint64_t bytes = victim->second->bundle->memory_bytes();
    if (stats_.resident_bytes < bytes) throw std::logic_error("FinalDropMapCache: byte accounting underflow");
    stats_.resident_bytes -= bytes;
    ++stats_.evictions;
    entries_.erase(victim);
  }
  return true;
}

std::shared_ptr<const FinalDropMapBundle> FinalDropMapCache::get_or_build(const std::string& key,
                                                                          std::uint64_t estimated_bytes,
                                                                          const Builder& builder,
                                                                          const Cancelled& cancelled) {
  if (key.empty()) throw std::invalid_argument("FinalDropMapCache: empty render key");
  if (!builder) throw std::invalid_argument("FinalDropMapCache: missing builder");
  if (estimated_bytes == 0) throw std::invalid_argument("FinalDropMapCache: zero byte estimate");

  std::unique_lock lock(mutex_);
  throw_if_cancelled(cancelled);
  if (estimated_bytes > budget_bytes_) {
    throw FinalDropMapCacheCapacityError("FinalDropMapCache: entry estimate exceeds cache budget");
  }

  if (const auto found = entries_.find(key); found != entries_.end()) {
    // Our own reference keeps the entry alive even if it is evicted while
    // we sleep.
    const std::shared_ptr<Entry> entry = found->second;
    while (entry->state == Entry::building) {
      ++stats_.waits;
      entry->ready_signal.wait_for(lock, std::chrono::milliseconds(10));
      throw_if_cancelled(cancelled);
    }
    if (entry->state == Entry::failed) std::rethrow_exception(entry->error);
    ++tick_;
    ++stats_.hits;
    entry->last_use = tick_;
    return entry->bundle;
  }

  if (!evict_until_fits_locked(estimated_bytes, key)) {
    throw FinalDropMapCacheCapacityError("FinalDropMapCache: budget is pinned by active entries");
  }
  const std::uint64_t reserved = cache_add(stats_.reserved_bytes, estimated_bytes, "reservation");
  auto entry = std::make_shared<Entry>();
  entry->reserved = estimated_bytes;
  entries_.emplace(key, entry);
  stats_.reserved_bytes = reserved;
  ++tick_;
  entry->last_use = tick_;
  ++stats_.misses;
  update_peak_locked();
  lock.unlock();
  return build_entry(key, entry, builder, cancelled);
}

std::shared_ptr<const FinalDropMapBundle> FinalDropMapCache::build_entry(const std::string& key,
                                                                         const std::shared_ptr<Entry>& entry,
                                                                         const Builder& builder,
                                                                         const Cancelled& cancelled) {
  try {
    throw_if_cancelled(cancelled);
    FinalDropMapBundle built = builder();
    built.validate();
    const std::uint64_t bytes = built.memory_bytes();
    auto bundle = std::make_shared<const FinalDropMapBundle>(std::move(built));
    std::lock_guard lock(mutex_);
    return publish_locked(key, *entry, std::move(bundle), bytes);
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    std::lock_guard lock(mutex_);
    fail_locked(*entry, error);
    std::rethrow_exception(entry->error);
  }
}

std::shared_ptr<const FinalDropMapBundle> FinalDropMapCache::publish_locked(
    const std::string& key, Entry& entry, std::shared_ptr<const FinalDropMapBundle> bundle, std::uint64_t bytes) {
  if (bytes > entry.reserved) {
    const std::uint64_t growth = bytes - entry.reserved;
    if (!evict_until_fits_locked(growth, key)) {
      throw FinalDropMapCacheCapacityError("FinalDropMapCache: built entry exceeds available cache budget");
    }
    stats_.reserved_bytes = cache_add(stats_.reserved_bytes, growth, "reservation growth");
    entry.reserved = bytes;
  }
  // Every check before any change, so a failure here leaves the entry's
  // reservation for the failure path to return exactly once.
  if (stats_.reserved_bytes < entry.reserved) throw std::logic_error("FinalDropMapCache: reservation underflow");
  const std::uint64_t resident = cache_add(stats_.resident_bytes, bytes, "published");
  // A build smaller than its estimate gives the surplus back here.
  stats_.reserved_bytes -= entry.reserved;
  stats_.resident_bytes = resident;
  entry.reserved = 0;
  entry.bundle = std::move(bundle);
  entry.state = Entry::ready;
  ++tick_;
  entry.last_use = tick_;
  ++stats_.builds;
  update_peak_locked();
  entry.ready_signal.notify_all();
  return entry.bundle;
}

void FinalDropMapCache::fail_locked(Entry& entry, std::exception_ptr error) {
  if (stats_.reserved_bytes >= entry.reserved) {
    stats_.reserved_bytes -= entry.reserved;
  } else {
    error = std::make_exception_ptr(std::logic_error("FinalDropMapCache: reservation accounting underflow"));
    std::uint64_t rebuilt = 0;
    for (const auto& [other_key, other] : entries_) {
      if (other.get() == &entry || other->state != Entry::building) continue;
      if (rebuilt > kMax - other->reserved) {
        error = std::make_exception_ptr(std::length_error("FinalDropMapCache: rebuilt reservation byte count overflow"));
        rebuilt = kMax;
        break;
      }
      rebuilt += other->reserved;
    }
    stats_.reserved_bytes = rebuilt;
  }
  // The failed entry stays: later requests get its error without building
  // again, and it holds no bytes, so eviction passes it by.
  entry.reserved = 0;
  entry.error = error;
  entry.state = Entry::failed;
  ++stats_.failed_builds;
  entry.ready_signal.notify_all();
}

}  // namespace dtf

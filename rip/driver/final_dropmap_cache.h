#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "rip/common/drop_map.h"

namespace dtf {

// The screened drop maps of one placement or reuse group: one map per
// output channel, in channel order, all of one size.
struct FinalDropMapBundle {
  std::vector<DropMap> maps;

  std::uint32_t width() const { return maps.empty() ? 0 : maps.front().width; }
  std::uint32_t height() const { return maps.empty() ? 0 : maps.front().height; }
  // What the bundle is accounted with: allocated capacities, not lengths.
  std::uint64_t memory_bytes() const;
  // Throws std::invalid_argument for an empty or inconsistent bundle.
  void validate() const;
};

// The bytes a bundle of this size will be accounted with before it exists.
std::uint64_t estimate_final_dropmap_bundle_memory_bytes(std::uint32_t width, std::uint32_t height,
                                                         std::uint64_t channels);

// The cache budget cannot hold an entry: budget pressure, not a fault.
class FinalDropMapCacheCapacityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A byte-budgeted cache of finished bundles, keyed by reuse-group key. Each
// key is built at most once, however many threads ask for it at the same
// time; bytes being built are reserved up front, so concurrent builds
// cannot together overshoot the budget. Least recently used bundles that no
// caller holds are evicted to make room.
class FinalDropMapCache {
 public:
  struct Stats {
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::uint64_t waits = 0;  // 10 ms rounds spent waiting for another builder
    std::uint64_t builds = 0;
    std::uint64_t failed_builds = 0;
    std::uint64_t evictions = 0;
    std::uint64_t resident_bytes = 0;
    std::uint64_t reserved_bytes = 0;
    std::uint64_t peak_bytes = 0;
  };
  using Builder = std::function<FinalDropMapBundle()>;
  using Cancelled = std::function<bool()>;

  explicit FinalDropMapCache(std::uint64_t budget_bytes);
  FinalDropMapCache(const FinalDropMapCache&) = delete;
  FinalDropMapCache& operator=(const FinalDropMapCache&) = delete;

  // The bundle of `key`, built by `builder` outside the lock when no entry
  // exists. A failed build is remembered: later requests rethrow its error.
  std::shared_ptr<const FinalDropMapBundle> get_or_build(const std::string& key, std::uint64_t estimated_bytes,
                                                         const Builder& builder, const Cancelled& cancelled = {});

  std::uint64_t budget_bytes() const;
  // Evicts what the new budget needs; throws the capacity error (with the
  // old budget restored) when pinned bundles alone exceed it.
  void set_budget_bytes(std::uint64_t bytes);
  Stats stats() const;

  // Throws the cancellation error when `cancelled` is set and says true.
  static void throw_if_cancelled(const Cancelled& cancelled);

 private:
  struct Entry {
    enum State : std::uint8_t { building = 0, ready = 1, failed = 2 };
    State state = building;
    std::uint64_t reserved = 0;
    std::uint64_t last_use = 0;
    std::shared_ptr<const FinalDropMapBundle> bundle;
    std::exception_ptr error;
    std::condition_variable ready_signal;
  };

  std::shared_ptr<const FinalDropMapBundle> build_entry(const std::string& key, const std::shared_ptr<Entry>& entry,
                                                        const Builder& builder, const Cancelled& cancelled);
  std::shared_ptr<const FinalDropMapBundle> publish_locked(const std::string& key, Entry& entry,
                                                           std::shared_ptr<const FinalDropMapBundle> bundle,
                                                           std::uint64_t bytes);
  void fail_locked(Entry& entry, std::exception_ptr error);
  std::uint64_t accounted_bytes_locked() const;
  void update_peak_locked();
  bool fits_locked(std::uint64_t needed) const;
  bool evict_until_fits_locked(std::uint64_t needed, const std::string& protected_key);

  std::uint64_t budget_bytes_;
  // Guards everything below, and each entry's fields.
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Entry>> entries_;
  std::uint64_t tick_ = 0;
  Stats stats_;
};

}  // namespace dtf

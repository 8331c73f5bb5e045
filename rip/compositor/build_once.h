#pragma once

// One build per cache key at a time. Copies of one placement reach the lanes
// of a strip together; without this each lane would decode (or prepare and
// colour-convert) the same source and all but one result would be thrown
// away.

#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_set>

namespace dtf {

class BuildOnce {
 public:
  // Called with `lock` held on the mutex guarding the cache, after the key
  // was not found in it. True: the caller builds the key and calls
  // `finished` when the build ends, however it ends. False: another build of
  // the key has just ended, and the caller looks in the cache again.
  bool claim_or_wait(std::unique_lock<std::mutex>& lock, const std::string& key) {
    if (in_flight_.insert(key).second) return true;
    ended_.wait(lock, [&] { return in_flight_.count(key) == 0; });
    return false;
  }

  // Called without the cache's mutex held.
  void finished(std::mutex& cache_mutex, const std::string& key) {
    {
      std::lock_guard<std::mutex> lock(cache_mutex);
      in_flight_.erase(key);
    }
    ended_.notify_all();
  }

  // Releases the claim when the build's scope ends.
  class Claim {
   public:
    Claim(BuildOnce& once, std::mutex& cache_mutex, const std::string& key)
        : once_(once), mutex_(cache_mutex), key_(key) {}
    ~Claim() { once_.finished(mutex_, key_); }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

   private:
    BuildOnce& once_;
    std::mutex& mutex_;
    std::string key_;
  };

 private:
  std::unordered_set<std::string> in_flight_;
  std::condition_variable ended_;
};

}  // namespace dtf

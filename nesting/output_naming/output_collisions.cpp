#include "nesting/output_naming/output_collisions.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>

namespace dtf {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kNumberedAttempts = 100000;

// Paths compare by their absolute, lexically normal form; links are not
// resolved and case is kept, so only a file already on disk catches a
// case-only clash on a case-insensitive volume.
std::string normalize_path_key(const std::string& path) {
  fs::path p(path);
  std::error_code ec;
  fs::path absolute = fs::absolute(p, ec);
  if (ec) absolute = p;
  return absolute.lexically_normal().string();
}

std::string make_collision_escape_token(std::int32_t attempt) {
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  return "auto_" + std::to_string(ticks) + "_" + std::to_string(attempt);
}

// Attempt 1 is the preferred name; later attempts put "_" + suffix after
// the stem, always derived from the plan as it was passed in.
OutputCollisionPlan candidate_for(const OutputCollisionPlan& plan, const std::string& suffix) {
  OutputCollisionPlan candidate = plan;
  if (suffix.empty()) return candidate;
  if (plan.kind == 1) {
    const fs::path path(plan.path);
    std::string stem = path.stem().string();
    if (stem.empty()) stem = "job";
    candidate.path = (path.parent_path() / (stem + "_" + suffix + path.extension().string())).string();
  } else {
    const fs::path base(plan.base_path);
    std::string stem = base.filename().string();
    if (stem.empty()) stem = "job";
    candidate.base_path = (base.parent_path() / (stem + "_" + suffix)).string();
  }
  return candidate;
}

bool exists_on_disk(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));  // unreadable status: not counted as existing
}

}  // namespace

std::vector<std::string> expand_collision_plan_paths(const OutputCollisionPlan& plan) {
  std::vector<std::string> paths;
  if (plan.kind == 1) {
    if (!plan.path.empty()) paths.push_back(plan.path);
    return paths;
  }
  const std::uint64_t n = plan.sheet_count > 1 ? plan.sheet_count : 1;
  const std::string extension = plan.extension.empty() ? std::string(".prt") : plan.extension;
  paths.reserve(n);
  for (std::uint64_t k = 1; k <= n; ++k) {
    paths.push_back(plan.base_path + (plan.sheet_count > 1 ? "_S" + std::to_string(k) : std::string()) + extension);
  }
  return paths;
}

void resolve_output_collisions(std::vector<OutputCollisionPlan>& plans, const std::vector<std::string>& reserved) {
  std::set<std::string> taken;
  for (const std::string& path : reserved) taken.insert(normalize_path_key(path));

  for (OutputCollisionPlan& plan : plans) {
    plan.name_changed = false;
    plan.existing_file_hit = false;
    const OutputCollisionPlan original = plan;
    std::uint64_t attempt = 1;
    std::int32_t escape = 0;
    for (;;) {
      std::string suffix;
      if (attempt > kNumberedAttempts) {
        suffix = make_collision_escape_token(escape);
      } else if (attempt > 1) {
        suffix = std::to_string(attempt);
      }
      OutputCollisionPlan candidate = candidate_for(original, suffix);
      candidate.name_changed = attempt > 1;
      candidate.existing_file_hit = plan.existing_file_hit;
      const std::vector<std::string> paths = expand_collision_plan_paths(candidate);
      bool collides = false;
      for (const std::string& path : paths) {
        if (taken.count(normalize_path_key(path)) != 0) {
          collides = true;
          break;
        }
        if (exists_on_disk(path)) {
          plan.existing_file_hit = true;
          candidate.existing_file_hit = true;
          collides = true;
          break;
        }
      }
      if (!collides) {
        for (const std::string& path : paths) taken.insert(normalize_path_key(path));
        plan = std::move(candidate);
        break;
      }
      if (attempt < kNumberedAttempts) {
        ++attempt;
      } else {
        ++escape;
        attempt = kNumberedAttempts + 1;
      }
    }
  }
}

std::shared_ptr<OutputPathLease> OutputPathReservations::reserve(std::vector<OutputCollisionPlan>& plans) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> reserved;
  std::vector<std::weak_ptr<const OutputPathLease>> live;
  live.reserve(leases_.size());
  for (const std::weak_ptr<const OutputPathLease>& entry : leases_) {
    const std::shared_ptr<const OutputPathLease> lease = entry.lock();
    if (!lease) continue;
    reserved.insert(reserved.end(), lease->paths().begin(), lease->paths().end());
    live.push_back(entry);
  }
  leases_ = std::move(live);

  std::vector<OutputCollisionPlan> resolved = plans;
  resolve_output_collisions(resolved, reserved);
  std::vector<std::string> paths;
  for (const OutputCollisionPlan& plan : resolved) {
    std::vector<std::string> expanded = expand_collision_plan_paths(plan);
    paths.insert(paths.end(), expanded.begin(), expanded.end());
  }
  auto lease = std::make_shared<OutputPathLease>(std::move(paths));
  leases_.push_back(lease);
  plans = std::move(resolved);
  return lease;
}

OutputPathReservations& output_path_reservations() {
  static OutputPathReservations reservations;
  return reservations;
}

}  // namespace dtf

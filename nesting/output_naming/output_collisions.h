#pragma once

// Distinct output names for a batch of jobs: a job whose name is taken by an
// earlier job of the batch, by a file on disk or by a job still queued or
// running moves to a numbered name; the names chosen stay reserved for as
// long as the jobs that use them are alive.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dtf {

// One planned output (kind 1: the single file `path`) or set of sheet files
// (any other kind: `base_path` + "_S<k>" for several sheets + extension).
struct OutputCollisionPlan {
  std::uint8_t kind = 1;
  std::string path;
  std::string base_path;
  std::uint64_t sheet_count = 1;  // 0 and 1: one file without a sheet suffix
  std::string extension;          // with its dot; empty means ".prt"
  bool name_changed = false;      // resolution left the preferred name
  bool existing_file_hit = false; // a file on disk blocked a name tried
};

// The concrete output paths of the plans of one reservation, plan by plan
// and sheet by sheet. Read-only once made, so any thread may drop it; the
// names stay reserved while a holder keeps it.
class OutputPathLease {
 public:
  explicit OutputPathLease(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
};

// The process-wide register of live leases. It keeps only weak references:
// a lease released by its last holder frees its names at once and leaves
// the list at the next reservation.
class OutputPathReservations {
 public:
  // Resolves the plans against the live leases and the file system and
  // replaces them by the resolved ones, in the same order; returns the lease
  // that holds every resolved path. The lock is held across the file-system
  // tests, so two reservations never choose the same name.
  std::shared_ptr<OutputPathLease> reserve(std::vector<OutputCollisionPlan>& plans);

 private:
  std::mutex mutex_;  // guards leases_ and every resolution against it
  std::vector<std::weak_ptr<const OutputPathLease>> leases_;
};

// The one register of the process, made on first use.
OutputPathReservations& output_path_reservations();

// The concrete paths of a plan: `path` (none when empty) for kind 1, else
// the sheet files (".prt" for an empty extension).
std::vector<std::string> expand_collision_plan_paths(const OutputCollisionPlan& plan);

// Each plan in order keeps its preferred name when none of its paths is
// taken by an earlier plan, by `reserved` (compared by absolute, lexically
// normal path) or by an existing file; otherwise it tries <stem>_2,
// <stem>_3, ... up to 100000, then "_auto_<clock>_<n>" names. A sheet set
// moves as a whole.
void resolve_output_collisions(std::vector<OutputCollisionPlan>& plans, const std::vector<std::string>& reserved);

}  // namespace dtf

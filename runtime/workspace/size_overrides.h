#pragma once

// Explicit print sizes and job-settings overrides per row, the two rules
// that turn a group "Edit Size" into a size per file while keeping its
// aspect ratio, and the log line of a removed row.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/contract/preparation_row.h"
#include "settings/job/job_settings.h"

namespace dtf {

struct GroupEditSizeResult {
  bool valid = false;
  bool changed = false;  // a target was applied
  float width = 0.0f;    // in the unit of the input
  float height = 0.0f;
};

// Scales so that the larger side becomes `max_dimension`; 0 keeps the size.
GroupEditSizeResult resolve_group_edit_max_dimension(float width, float height, float max_dimension);
// Sets one side (the other target 0) and derives the other; both 0 keep the
// size; both set is refused.
GroupEditSizeResult resolve_group_edit_size_dimensions(float width, float height, float target_width,
                                                       float target_height);

}  // namespace dtf

namespace dtf::gui::runtime {

// Per row id: an optional job-settings override (a nest's files share their
// nest's) and an optional explicit print size in inches.
class ProductGuiPreparationOverrideStore {
 public:
  struct Entry {
    std::optional<JobSettingsOverride> job;
    std::optional<std::pair<double, double>> size;  // width, height
  };

  // Replaces the row's size override; callers raise each side to 0.01 in first.
  void set_size_override(const std::string& row_id, std::pair<double, double> size);
  void clear_size_override(const std::string& row_id);
  // An empty override removes the row's.
  void set_job_override(const std::string& row_id, std::optional<JobSettingsOverride> job);
  const std::pair<double, double>* size_override(const std::string& row_id) const;
  const JobSettingsOverride* job_override(const std::string& row_id) const;
  // Keeps the size overrides of these rows only (job overrides stay).
  void retain_size_overrides_for(const std::set<std::string>& row_ids);
  // Moves the size override to the new id (replacing one there); false,
  // with nothing changed, when the old id has none.
  bool transfer_size_override(const std::string& old_id, const std::string& new_id);
  void erase(const std::string& row_id) { entries_.erase(row_id); }
  const std::map<std::string, Entry>& entries() const { return entries_; }

 private:
  void drop_if_empty(std::map<std::string, Entry>::iterator it);
  std::map<std::string, Entry> entries_;
};

// "Removed nest: <name> (<n> file(s)).", "Removed from nest: <name>" or
// "Removed from list: <name>"; the children are counted in `rows` as given.
std::string runtime_preparation_removed_log_message(const dtf::qtui::PreparationRow& row,
                                                    const std::vector<dtf::qtui::PreparationRow>& rows);

}  // namespace dtf::gui::runtime

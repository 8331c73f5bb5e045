#include "runtime/workspace/size_overrides.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dtf {
namespace {

constexpr double kFloatMax = std::numeric_limits<float>::max();

bool positive_finite(double value) { return std::isfinite(value) && value > 0.0; }

GroupEditSizeResult unchanged(float width, float height) { return {true, false, width, height}; }

GroupEditSizeResult changed_or_invalid(double width, double height) {
  if (!std::isfinite(width) || width <= 0.0 || !std::isfinite(height) || height <= 0.0 || width > kFloatMax ||
      height > kFloatMax) {
    return {};
  }
  return {true, true, static_cast<float>(width), static_cast<float>(height)};
}

}  // namespace

GroupEditSizeResult resolve_group_edit_max_dimension(float width, float height, float max_dimension) {
  const double w = width;
  const double h = height;
  const double m = max_dimension;
  if (!positive_finite(w) || !positive_finite(h) || !std::isfinite(m) || m < 0.0) return {};
  if (m == 0.0) return unchanged(width, height);
  const double factor = m / std::max(w, h);
  return changed_or_invalid(w >= h ? m : factor * w, w <= h ? m : factor * h);
}

GroupEditSizeResult resolve_group_edit_size_dimensions(float width, float height, float target_width,
                                                       float target_height) {
  const double w = width;
  const double h = height;
  const double tw = target_width;
  const double th = target_height;
  if (!positive_finite(w) || !positive_finite(h) || !std::isfinite(tw) || !std::isfinite(th) || tw < 0.0 || th < 0.0) {
    return {};
  }
  if (tw == 0.0 && th == 0.0) return unchanged(width, height);
  if (tw > 0.0 && th > 0.0) return {};
  const double factor = tw > 0.0 ? tw / w : th / h;
  return changed_or_invalid(tw > 0.0 ? tw : factor * w, th > 0.0 ? th : factor * h);
}

}  // namespace dtf

namespace dtf::gui::runtime {

void ProductGuiPreparationOverrideStore::set_size_override(const std::string& row_id, std::pair<double, double> size) {
  entries_[row_id].size = size;
}

void ProductGuiPreparationOverrideStore::clear_size_override(const std::string& row_id) {
  auto it = entries_.find(row_id);
  if (it == entries_.end()) return;
  it->second.size.reset();
  drop_if_empty(it);
}

void ProductGuiPreparationOverrideStore::set_job_override(const std::string& row_id,
                                                          std::optional<JobSettingsOverride> job) {
  if (job) {
    entries_[row_id].job = std::move(job);
    return;
  }
  auto it = entries_.find(row_id);
  if (it == entries_.end()) return;
  it->second.job.reset();
  drop_if_empty(it);
}

const std::pair<double, double>* ProductGuiPreparationOverrideStore::size_override(const std::string& row_id) const {
  auto it = entries_.find(row_id);
  return it != entries_.end() && it->second.size ? &*it->second.size : nullptr;
}

const JobSettingsOverride* ProductGuiPreparationOverrideStore::job_override(const std::string& row_id) const {
  auto it = entries_.find(row_id);
  return it != entries_.end() && it->second.job ? &*it->second.job : nullptr;
}

void ProductGuiPreparationOverrideStore::retain_size_overrides_for(const std::set<std::string>& row_ids) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto next = std::next(it);
    if (row_ids.count(it->first) == 0) {
      it->second.size.reset();
      drop_if_empty(it);
    }
    it = next;
  }
}

bool ProductGuiPreparationOverrideStore::transfer_size_override(const std::string& old_id, const std::string& new_id) {
  auto it = entries_.find(old_id);
  if (it == entries_.end() || !it->second.size) return false;
  if (old_id == new_id) return true;
  const std::pair<double, double> size = *it->second.size;
  it->second.size.reset();
  drop_if_empty(it);
  entries_[new_id].size = size;
  return true;
}

void ProductGuiPreparationOverrideStore::drop_if_empty(std::map<std::string, Entry>::iterator it) {
  if (!it->second.job && !it->second.size) entries_.erase(it);
}

std::string runtime_preparation_removed_log_message(const dtf::qtui::PreparationRow& row,
                                                    const std::vector<dtf::qtui::PreparationRow>& rows) {
  const std::string name = !row.title.empty() ? row.title : !row.id.empty() ? row.id : "item";
  if (row.kind == "nest") {
    const auto children = std::count_if(rows.begin(), rows.end(), [&](const dtf::qtui::PreparationRow& other) {
      return other.kind == "nest_file" && other.parent_id == row.id;
    });
    return "Removed nest: " + name + " (" + std::to_string(children) + " file(s)).";
  }
  if (row.kind == "nest_file") return "Removed from nest: " + name;
  return "Removed from list: " + name;
}

}  // namespace dtf::gui::runtime

#include "runtime/direct_print/direct_print_metrics.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace dtf::gui::runtime {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nonnegative_ns(Clock::duration duration) {
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
}

}  // namespace

RuntimeDirectPrintMetrics runtime_direct_print_metric_state(const RuntimeDirectPrintQueueItem& item,
                                                            Clock::time_point now) {
  RuntimeDirectPrintMetrics metrics;
  const double total = item.total_length_mm;
  if (!std::isfinite(total) || total <= 0.0) return metrics;
  const bool feed = item.kind == RuntimeDirectPrintJobKind::media_feed;
  const bool started = item.physical_started_at != Clock::time_point{};
  if (feed) {
    if (!std::isfinite(item.feed_speed_m_per_hour) || item.feed_speed_m_per_hour <= 0.0) return metrics;
  } else if (!item.physical_progress_valid || !started) {
    return metrics;
  }

  if (started) {
    const Clock::time_point end = item.physical_ended_at != Clock::time_point{} ? item.physical_ended_at : now;
    std::int64_t active = nonnegative_ns(end - item.physical_started_at);
    active -= std::chrono::duration_cast<std::chrono::nanoseconds>(item.paused_total).count();
    if (item.paused_since != Clock::time_point{}) active -= nonnegative_ns(end - item.paused_since);
    metrics.active_ns = std::max<std::int64_t>(0, active);
  }
  const double active_hours = static_cast<double>(metrics.active_ns) / 3.6e12;

  double printed = std::isfinite(item.completed_length_mm) ? std::clamp(item.completed_length_mm, 0.0, total) : 0.0;
  if (feed) {
    if (started) printed = std::min(total, std::max(printed, std::max(0.0, active_hours * item.feed_speed_m_per_hour * 1000.0)));
    if (item.state == dtf::qtui::QueueRowStateKind::completed) printed = total;
    metrics.speed_m_per_hour = item.feed_speed_m_per_hour;
  } else {
    metrics.speed_m_per_hour = active_hours > 0.0 ? printed / 1000.0 / active_hours : 0.0;
  }
  metrics.printed_mm = printed;
  metrics.remaining_mm = std::max(0.0, total - printed);
  if (metrics.speed_m_per_hour > 0.0) {
    metrics.remaining_ns = static_cast<std::int64_t>(metrics.remaining_mm / 1000.0 / metrics.speed_m_per_hour * 3.6e12);
    metrics.estimated_total_ns = metrics.active_ns + metrics.remaining_ns;
  }
  metrics.area_m2_per_hour = metrics.speed_m_per_hour * std::max(item.print_width_mm, 0.0) / 1000.0;
  metrics.valid = true;
  return metrics;
}

std::string runtime_direct_print_metric_number(double value) {
  if (!std::isfinite(value)) return "--";
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(1) << std::max(value, 0.0);
  return out.str();
}

}  // namespace dtf::gui::runtime

// The Direct Print half of the snapshot: the queue rows with their time
// estimates and progress figures, the connection and job flags, the status
// line, the process interlock and the printer's action availability.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/direct_print/direct_print_metrics.h"
#include "runtime/direct_print/direct_print_retry.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/snapshot_assembly_internal.h"
#include "settings/ui_text/ui_text_table.h"

namespace dtf::gui::runtime {
namespace {

using Clock = std::chrono::steady_clock;
using dtf::qtui::QueueRowStateKind;

constexpr double kNozzleCheckSeconds = 30.0;

bool finite_positive(double value) { return std::isfinite(value) && value > 0.0; }

// Metres per hour; 0 when unknown.
double print_speed_m_per_hour(const DirectPrintPanelSource& source) {
  const double configured = source.configured_speed_m_per_hour;
  const double length = source.measured_length_m;
  const double seconds = source.measured_seconds;
  for (double value : {configured, length, seconds}) {
    if (!std::isfinite(value) || value < 0.0) return 0.0;
  }
  if (length == 0.0 && seconds == 0.0) return configured;
  if (length > 0.0 && seconds > 0.0) {
    const double speed = 3600.0 * length / seconds;
    if (std::isfinite(speed)) return speed;
  }
  return 0.0;
}

// Time a job has been running: from its start, pauses excluded.
double elapsed_seconds(const RuntimeDirectPrintQueueItem& item, Clock::time_point now) {
  if (item.started_at == Clock::time_point{}) return 0.0;
  Clock::duration elapsed = now - item.started_at - item.paused_total;
  if (item.paused_since != Clock::time_point{}) elapsed -= now - item.paused_since;
  return std::chrono::duration<double>(elapsed).count();
}

bool valid_region(const RuntimeDirectPrintQueueItem& item) {
  const double start = item.region_top_fraction;
  const double end = item.region_bottom_fraction;
  return std::isfinite(start) && std::isfinite(end) && start >= 0.0 && start < end && end <= 1.0;
}

// Remaining seconds of a queued or running job; none when it cannot be told.
std::optional<double> estimate_seconds(const RuntimeDirectPrintQueueItem& item, const RuntimeDirectPrintMetrics& metrics,
                                       double speed, Clock::time_point now) {
  switch (item.kind) {
    case RuntimeDirectPrintJobKind::nozzle_check:
      if (!item.in_flight) return kNozzleCheckSeconds;
      return std::max(0.0, kNozzleCheckSeconds - elapsed_seconds(item, now));
    case RuntimeDirectPrintJobKind::media_feed: {
      if (!finite_positive(item.feed_speed_m_per_hour)) return std::nullopt;
      const double remaining_m = metrics.valid ? metrics.remaining_mm / 1000.0 : item.feed_distance_m;
      if (remaining_m == 0.0) return 0.0;
      return remaining_m / item.feed_speed_m_per_hour * 3600.0;
    }
    case RuntimeDirectPrintJobKind::print:
      break;
  }
  if (speed <= 0.0) return std::nullopt;
  double remaining_m = 0.0;
  if (metrics.valid) {
    remaining_m = metrics.remaining_mm / 1000.0;
  } else {
    if (item.preview_sheets.size() != 1) return std::nullopt;
    remaining_m = 0.0254 * item.preview_sheets.front().height_in;
    if (item.region_enabled) {
      if (!valid_region(item)) return std::nullopt;
      remaining_m *= item.region_bottom_fraction - item.region_top_fraction;
    }
  }
  if (remaining_m == 0.0) return 0.0;
  return remaining_m / speed * 3600.0;
}

std::int64_t whole_minutes(std::int64_t nanoseconds) {
  const double seconds = std::max<double>(0.0, static_cast<double>(nanoseconds) / 1e9);
  return static_cast<std::int64_t>(std::ceil(seconds / 60.0));
}

// "1.2 m (0.3 / 1.5) · 4 min (1 / 5) · 18.0 m/h · 9.9 m²/h"
std::string metrics_text(const RuntimeDirectPrintQueueItem& item, const RuntimeDirectPrintMetrics& metrics) {
  const auto metres = [](double millimetres) { return runtime_direct_print_metric_number(millimetres / 1000.0); };
  const bool moving = metrics.speed_m_per_hour > 0.0;
  std::string text = metres(metrics.remaining_mm) + " m (" + metres(metrics.printed_mm) + " / " +
                     metres(item.total_length_mm) + ") · ";
  text += moving ? std::to_string(whole_minutes(metrics.remaining_ns)) + " min" : std::string("-- min");
  text += " (" + std::to_string(whole_minutes(metrics.active_ns)) + " / " +
          (moving ? std::to_string(whole_minutes(metrics.estimated_total_ns)) : std::string("--")) + ") · ";
  text += moving ? runtime_direct_print_metric_number(metrics.speed_m_per_hour) + " m/h" : std::string("-- m/h");
  if (finite_positive(item.print_width_mm)) {
    text += " · ";
    text += moving ? runtime_direct_print_metric_number(metrics.area_m2_per_hour) : std::string("--");
    text += " m²/h";
  }
  return text;
}

const char* row_kind(RuntimeDirectPrintJobKind kind) {
  switch (kind) {
    case RuntimeDirectPrintJobKind::media_feed:
      return "direct_print_feed_job";
    case RuntimeDirectPrintJobKind::nozzle_check:
      return "direct_print_nozzle_job";
    case RuntimeDirectPrintJobKind::print:
      break;
  }
  return "direct_print_job";
}

bool finished_state(QueueRowStateKind state) {
  return state == QueueRowStateKind::sent || state == QueueRowStateKind::failed ||
         state == QueueRowStateKind::cancelled || state == QueueRowStateKind::completed;
}

bool connection_operation(const std::string& operation) {
  return operation == "connect" || operation == "idle_reconnect";
}

}  // namespace

void assemble_direct_print_panel(const DirectPrintPanelSource& source, dtf::qtui::MainWindowSnapshot& snapshot) {
  snapshot.direct_print_time_estimate_error = source.speed_estimate_message;
  snapshot.media_roll_message = source.media_roll_message;
  const bool roll_known = source.media_roll_message.empty() && source.media_roll_valid;
  snapshot.media_roll_remaining = roll_known ? source.media_roll_remaining : 0.0;
  snapshot.media_roll_remaining_known = roll_known;

  const double speed = print_speed_m_per_hour(source);
  const bool others_selected =
      !snapshot.selected_preparation_ids.empty() || !snapshot.selected_rip_output_ids.empty();
  bool some_row_owns_preview = false;
  for (const RuntimeDirectPrintQueueItem& item : source.items) {
    dtf::qtui::QueueRow row;
    row.id = item.id;
    row.title = item.kind == RuntimeDirectPrintJobKind::nozzle_check
                    ? ui_text(UiTextKey::DirectPrintNozzleCheck, source.language)
                    : item.title;
    row.status_text = item.state_text;
    row.detail = item.detail;
    row.kind = row_kind(item.kind);
    row.state = item.state;
    row.order_index = item.order_index;
    row.in_time_estimate = item.state == QueueRowStateKind::queued || item.in_flight;

    const RuntimeDirectPrintMetrics metrics = runtime_direct_print_metric_state(item, source.now);
    if (item.state == QueueRowStateKind::queued || item.in_flight) {
      row.estimated_seconds = estimate_seconds(item, metrics, speed, source.now);
    } else {
      row.estimated_seconds = 0.0;
    }
    if (snapshot.direct_print_total_estimate_known && row.in_time_estimate) {
      if (!row.estimated_seconds) {
        snapshot.direct_print_total_estimate_known = false;
      } else {
        snapshot.direct_print_total_estimate_seconds += *row.estimated_seconds;
        if (!std::isfinite(snapshot.direct_print_total_estimate_seconds)) {
          snapshot.direct_print_total_estimate_known = false;
        }
      }
    }
    if (metrics.valid) {
      const double percent = std::round(100.0 * metrics.printed_mm / item.total_length_mm);
      row.progress_percent = static_cast<std::int32_t>(std::clamp(percent, 0.0, 100.0));
    }

    const bool owns_preview = !others_selected && !source.selected_id.empty() && source.selected_id == item.id;
    row.selected = owns_preview;
    if (!item.in_flight && finished_state(item.state)) {
      row.retry_source_available = direct_print_retry_source_available(item);
      row.resume_region_available = direct_print_remaining_region(item).has_value();
    }
    const bool ordinary = item.kind == RuntimeDirectPrintJobKind::print;
    row.has_region = ordinary && item.region_enabled;
    row.region_start = item.region_top_fraction;
    row.region_end = item.region_bottom_fraction;

    if (owns_preview) {
      some_row_owns_preview = true;
      if (metrics.valid) snapshot.preview_details_text = metrics_text(item, metrics);
      snapshot.preview_job_is_print = ordinary;
      snapshot.preview_job_waiting = ordinary && item.state == QueueRowStateKind::queued && !item.in_flight;
      snapshot.preview_job_has_region = row.has_region;
      snapshot.preview_job_region_start = item.region_top_fraction;
      snapshot.preview_job_region_end = item.region_bottom_fraction;
      if (ordinary && item.physical_progress_valid && finite_positive(item.total_length_mm)) {
        snapshot.preview_progress_known = true;
        snapshot.preview_progress_fraction = std::clamp(metrics.printed_mm / item.total_length_mm, 0.0, 1.0);
      }
    }
    snapshot.direct_print_rows.push_back(std::move(row));
  }
  if (some_row_owns_preview) {
    snapshot.direct_print_selected_id = source.selected_id;
    snapshot.direct_print_selected_ids = source.selected_ids;
  }

  snapshot.direct_print_task_active = source.task_exists;
  snapshot.direct_print_operation = source.operation;
  snapshot.direct_print_operation_busy = source.task_exists && !connection_operation(source.operation);
  snapshot.direct_print_connected = source.client_exists && source.connected;
  snapshot.direct_print_job_active = !source.current_job_id.empty();
  if (snapshot.direct_print_job_active) {
    for (const RuntimeDirectPrintQueueItem& item : source.items) {
      if (item.id == source.current_job_id) snapshot.direct_print_paused = item.state_text == "Paused";
    }
    snapshot.direct_print_job_flag = source.job_flag;
  }
  snapshot.direct_print_live_step = source.live_step;
  snapshot.direct_print_live_bidir = source.live_bidir;
  snapshot.direct_print_recovery_blocked = source.recovery_blocked;
  snapshot.direct_print_protective_alarm = source.protective_alarm;
  snapshot.direct_print_alarm_token = source.alarm_token;
  snapshot.direct_print_alarm_code = source.alarm_code;
  snapshot.direct_print_alarm_message = source.alarm_message;

  std::string pending_error = source.runtime_error;
  if (pending_error.empty() && source.profile_loaded && !snapshot.direct_print_connected && source.check_interlock) {
    const DirectPrintInterlockCheck check = source.check_interlock();
    if (source.output_target == "hoson_direct" && check.check_error.empty()) {
      snapshot.direct_print_interlock_blocked = !check.processes.empty();
      snapshot.direct_print_interlock_processes = check.processes;
    }
    pending_error = check.error_sentence;
  }
  snapshot.direct_print_available = source.output_target == "hoson_direct" && source.profile_loaded &&
                                    pending_error.empty() && !source.recovery_blocked;

  if (snapshot.direct_print_interlock_blocked) {
    snapshot.direct_print_status_text = pending_error;
  } else if (!source.status_message.empty()) {
    snapshot.direct_print_status_text = source.status_message;
  } else if (!pending_error.empty()) {
    snapshot.direct_print_status_text = pending_error;
  } else if (!source.profile_loaded) {
    snapshot.direct_print_status_text.clear();
  } else if (!snapshot.direct_print_connected) {
    snapshot.direct_print_status_text = "Printer not connected. Please connect.";
  } else {
    snapshot.direct_print_status_text = source.printer_name + " is connected and Ready.";
  }
  if (source.profile_loaded) snapshot.direct_print_action_states = source.action_states;
}

// What the Direct Print group of this build holds: the queue, the selection,
// the status text and a running task. The printer runtime proper (profile,
// client, speed history, media roll, alarms) is not part of the build, so
// its members keep their "nothing known" values.
DirectPrintPanelSource direct_print_panel_source(const ProductQtRuntimeService& service,
                                                 const std::string& output_target) {
  const DirectPrintRuntimeState& direct = service.direct_print;
  DirectPrintPanelSource source;
  source.items = direct.items;
  source.output_target = output_target;
  source.language = runtime_effective_language(service);
  source.now = Clock::now();
  source.selected_id = direct.selected_id;
  source.selected_ids = direct.selected_ids;
  source.task_exists = direct_print_task_running(service);
  source.operation = direct_print_operation_name(service);
  source.status_message = direct.status_text;
  source.runtime_error = direct.profile_error;
  source.profile_loaded = direct.profile != nullptr;
  return source;
}

}  // namespace dtf::gui::runtime

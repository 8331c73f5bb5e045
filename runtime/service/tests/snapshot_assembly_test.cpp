#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/direct_print/direct_print_metrics.h"
#include "runtime/direct_print/direct_print_retry.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/service/snapshot_assembly_internal.h"
#include "runtime/service/snapshot_builder.h"
#include "runtime/workspace/preview_effect_stores.h"
#include "runtime/workspace/settings_bridge.h"
#include "testing/runtime/counting_posting_hooks.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using dtf::qtui::MainWindowSnapshot;
using dtf::qtui::QueueRowStateKind;

RuntimeDirectPrintQueueItem queued_print(std::string id) {
  RuntimeDirectPrintQueueItem item;
  item.id = std::move(id);
  item.title = item.id;
  item.state = QueueRowStateKind::queued;
  return item;
}

DirectPrintPanelSource panel_with(std::vector<RuntimeDirectPrintQueueItem> items) {
  DirectPrintPanelSource source;
  source.items = std::move(items);
  source.output_target = "hoson_direct";
  source.now = Clock::now();
  return source;
}

MainWindowSnapshot assemble(const DirectPrintPanelSource& source) {
  MainWindowSnapshot snapshot;
  assemble_direct_print_panel(source, snapshot);
  return snapshot;
}

// --- Direct Print queue rows ---

TEST(DirectPrintPanel, NozzleCheckCountsThirtySecondsDownWhileItRuns) {
  DirectPrintPanelSource source = panel_with({});
  RuntimeDirectPrintQueueItem nozzle = queued_print("direct:1");
  nozzle.kind = RuntimeDirectPrintJobKind::nozzle_check;
  source.items = {nozzle};
  EXPECT_DOUBLE_EQ(*assemble(source).direct_print_rows[0].estimated_seconds, 30.0);  // waiting

  nozzle.in_flight = true;
  nozzle.state = QueueRowStateKind::running;
  nozzle.started_at = source.now - 12s;
  source.items = {nozzle};
  const MainWindowSnapshot running = assemble(source);
  EXPECT_NEAR(*running.direct_print_rows[0].estimated_seconds, 18.0, 1e-6);
  EXPECT_EQ(running.direct_print_rows[0].title, "Nozzle Check");
  EXPECT_EQ(running.direct_print_rows[0].kind, "direct_print_nozzle_job");

  // Pauses do not count; past thirty seconds it stays at zero.
  nozzle.started_at = source.now - 20s;
  nozzle.paused_total = 5s;
  nozzle.paused_since = source.now - 3s;
  source.items = {nozzle};
  EXPECT_NEAR(*assemble(source).direct_print_rows[0].estimated_seconds, 18.0, 1e-6);
  nozzle.started_at = source.now - 31s;
  nozzle.paused_total = {};
  nozzle.paused_since = {};
  source.items = {nozzle};
  EXPECT_DOUBLE_EQ(*assemble(source).direct_print_rows[0].estimated_seconds, 0.0);
}

// The single sheet of a waiting print at a known speed; a region prints
// only its share; the total sums the counted rows.
TEST(DirectPrintPanel, WaitingPrintIsEstimatedFromItsSheetAndRegion) {
  RuntimeDirectPrintQueueItem whole = queued_print("direct:1");
  whole.preview_sheets.resize(1);
  whole.preview_sheets[0].height_in = 100.0 / 2.54;  // one metre
  RuntimeDirectPrintQueueItem half = whole;
  half.id = "direct:2";
  half.region_enabled = true;
  half.region_top_fraction = 0.25;
  half.region_bottom_fraction = 0.75;
  RuntimeDirectPrintQueueItem finished = whole;
  finished.id = "direct:3";
  finished.state = QueueRowStateKind::completed;

  DirectPrintPanelSource source = panel_with({whole, half, finished});
  source.configured_speed_m_per_hour = 10.0;
  const MainWindowSnapshot snapshot = assemble(source);
  ASSERT_EQ(snapshot.direct_print_rows.size(), 3u);
  EXPECT_NEAR(*snapshot.direct_print_rows[0].estimated_seconds, 360.0, 1e-6);
  EXPECT_NEAR(*snapshot.direct_print_rows[1].estimated_seconds, 180.0, 1e-6);
  EXPECT_TRUE(snapshot.direct_print_rows[1].has_region);
  EXPECT_FALSE(snapshot.direct_print_rows[2].in_time_estimate);
  EXPECT_DOUBLE_EQ(*snapshot.direct_print_rows[2].estimated_seconds, 0.0);
  EXPECT_TRUE(snapshot.direct_print_total_estimate_known);
  EXPECT_NEAR(snapshot.direct_print_total_estimate_seconds, 540.0, 1e-6);

  // A measured speed wins over the configured one: 2 m in 600 s is 12 m/h.
  source.measured_length_m = 2.0;
  source.measured_seconds = 600.0;
  EXPECT_NEAR(*assemble(source).direct_print_rows[0].estimated_seconds, 300.0, 1e-6);

  // Unknown speed: no estimate, and then no total.
  source.configured_speed_m_per_hour = 0.0;
  source.measured_length_m = 0.0;
  source.measured_seconds = 0.0;
  const MainWindowSnapshot unknown = assemble(source);
  EXPECT_FALSE(unknown.direct_print_rows[0].estimated_seconds.has_value());
  EXPECT_FALSE(unknown.direct_print_total_estimate_known);
}

TEST(DirectPrintPanel, FeedJobUsesItsRateAndPlannedLength) {
  RuntimeDirectPrintQueueItem feed = queued_print("direct:1");
  feed.kind = RuntimeDirectPrintJobKind::media_feed;
  feed.feed_distance_m = 1.5;
  feed.feed_speed_m_per_hour = 60.0;
  DirectPrintPanelSource source = panel_with({feed});
  EXPECT_NEAR(*assemble(source).direct_print_rows[0].estimated_seconds, 90.0, 1e-6);
  EXPECT_EQ(assemble(source).direct_print_rows[0].kind, "direct_print_feed_job");
  feed.feed_speed_m_per_hour = 0.0;
  source.items = {feed};
  EXPECT_FALSE(assemble(source).direct_print_rows[0].estimated_seconds.has_value());
}

// The row owning the preview selection carries the figures of the job.
TEST(DirectPrintPanel, PreviewOwnerGetsItsFiguresAndUnknownSpeedShowsDashes) {
  RuntimeDirectPrintQueueItem job = queued_print("direct:7");
  job.in_flight = true;
  job.state = QueueRowStateKind::running;
  job.total_length_mm = 1500.0;
  job.completed_length_mm = 300.0;
  job.physical_progress_valid = true;
  job.print_width_mm = 550.0;
  DirectPrintPanelSource source = panel_with({job});
  job.physical_started_at = source.now - 60s;
  source.items = {job};
  source.selected_id = "direct:7";
  source.selected_ids = {"direct:7"};

  const MainWindowSnapshot snapshot = assemble(source);
  const dtf::qtui::QueueRow& row = snapshot.direct_print_rows[0];
  EXPECT_TRUE(row.selected);
  EXPECT_EQ(row.progress_percent, 20);
  EXPECT_EQ(snapshot.direct_print_selected_id, "direct:7");
  EXPECT_TRUE(snapshot.preview_job_is_print);
  EXPECT_FALSE(snapshot.preview_job_waiting);
  EXPECT_TRUE(snapshot.preview_progress_known);
  EXPECT_NEAR(snapshot.preview_progress_fraction, 0.2, 1e-9);
  // 0.3 m in one minute is 18 m/h; 1.2 m left take 4 minutes.
  EXPECT_EQ(snapshot.preview_details_text, "1.2 m (0.3 / 1.5) · 4 min (1 / 5) · 18.0 m/h · 9.9 m²/h");

  // Without a physical measurement of movement the speed is unknown.
  job.completed_length_mm = 0.0;
  source.items = {job};
  EXPECT_EQ(assemble(source).preview_details_text, "1.5 m (0.0 / 1.5) · -- min (1 / --) · -- m/h · -- m²/h");

  // Any other selection takes the preview away from the printer queue.
  MainWindowSnapshot with_rows;
  with_rows.selected_preparation_ids = {"file:1"};
  assemble_direct_print_panel(source, with_rows);
  EXPECT_FALSE(with_rows.direct_print_rows[0].selected);
  EXPECT_TRUE(with_rows.direct_print_selected_id.empty());
  EXPECT_TRUE(with_rows.preview_details_text.empty());
}

TEST(DirectPrintPanel, StatusLineAndAvailability) {
  DirectPrintPanelSource source = panel_with({});
  EXPECT_EQ(assemble(source).direct_print_status_text, "");  // no profile
  EXPECT_FALSE(assemble(source).direct_print_available);

  source.profile_loaded = true;
  source.printer_name = "DTF-60";
  EXPECT_EQ(assemble(source).direct_print_status_text, "Printer not connected. Please connect.");
  EXPECT_TRUE(assemble(source).direct_print_available);

  source.client_exists = true;
  source.connected = true;
  EXPECT_EQ(assemble(source).direct_print_status_text, "DTF-60 is connected and Ready.");

  // Blocked until a recovery step is done: never available.
  source.recovery_blocked = true;
  EXPECT_FALSE(assemble(source).direct_print_available);
  source.recovery_blocked = false;

  // Another program holds the printer.
  source.connected = false;
  source.check_interlock = [] {
    return DirectPrintInterlockCheck{{"VendorRip.exe"}, "VendorRip.exe is using the printer.", ""};
  };
  source.status_message = "Idle.";
  const MainWindowSnapshot blocked = assemble(source);
  EXPECT_TRUE(blocked.direct_print_interlock_blocked);
  EXPECT_EQ(blocked.direct_print_interlock_processes, std::vector<std::string>{"VendorRip.exe"});
  EXPECT_EQ(blocked.direct_print_status_text, "VendorRip.exe is using the printer.");
  EXPECT_FALSE(blocked.direct_print_available);

  // Only the Direct Print target reports the block.
  source.output_target = "file";
  EXPECT_FALSE(assemble(source).direct_print_interlock_blocked);
}

TEST(DirectPrintPanel, TaskFlagsFollowTheRunningOperation) {
  DirectPrintPanelSource source = panel_with({queued_print("direct:1")});
  source.task_exists = true;
  source.operation = "idle_reconnect";
  EXPECT_TRUE(assemble(source).direct_print_task_active);
  EXPECT_FALSE(assemble(source).direct_print_operation_busy);
  source.operation = "calibration";
  EXPECT_TRUE(assemble(source).direct_print_operation_busy);

  source.current_job_id = "direct:1";
  source.items[0].state_text = "Paused";
  source.job_flag = true;
  const MainWindowSnapshot snapshot = assemble(source);
  EXPECT_TRUE(snapshot.direct_print_job_active);
  EXPECT_TRUE(snapshot.direct_print_paused);
  EXPECT_TRUE(snapshot.direct_print_job_flag);

  source.media_roll_valid = true;
  source.media_roll_remaining = 42.5;
  EXPECT_TRUE(assemble(source).media_roll_remaining_known);
  EXPECT_DOUBLE_EQ(assemble(source).media_roll_remaining, 42.5);
  source.media_roll_message = "Media roll counter unreadable.";
  EXPECT_FALSE(assemble(source).media_roll_remaining_known);
  EXPECT_DOUBLE_EQ(assemble(source).media_roll_remaining, 0.0);
}

// --- Retry source and remaining region ---

class DirectPrintRetry : public ::testing::Test {
 protected:
  RuntimeDirectPrintQueueItem stopped_print(double completed_mm, double total_mm) {
    RuntimeDirectPrintQueueItem item;
    item.output_path = file.string();
    item.preview_sheets.resize(1);
    item.remaining_region_boundary_confirmed = true;
    item.completed_length_mm = completed_mm;
    item.total_length_mm = total_mm;
    item.state = QueueRowStateKind::failed;
    return item;
  }

  testing::TempDir dir;
  std::filesystem::path file = [this] {
    std::filesystem::path path = dir.path() / "job.prn";
    testing::write_file(path, "prn");
    return path;
  }();
};

TEST_F(DirectPrintRetry, OnlyAnOrdinaryPrintWithItsFileOffersARetry) {
  RuntimeDirectPrintQueueItem item = stopped_print(10.0, 100.0);
  EXPECT_TRUE(direct_print_retry_source_available(item));
  for (RuntimeDirectPrintJobKind kind : {RuntimeDirectPrintJobKind::nozzle_check, RuntimeDirectPrintJobKind::media_feed}) {
    RuntimeDirectPrintQueueItem other = item;
    other.kind = kind;
    EXPECT_FALSE(direct_print_retry_source_available(other));
  }
  RuntimeDirectPrintQueueItem folder = item;
  folder.output_path = dir.path().string();
  EXPECT_FALSE(direct_print_retry_source_available(folder));
  RuntimeDirectPrintQueueItem empty = item;
  empty.output_path.clear();
  EXPECT_FALSE(direct_print_retry_source_available(empty));
  std::filesystem::remove(file);
  EXPECT_FALSE(direct_print_retry_source_available(item));
}

TEST_F(DirectPrintRetry, RemainingRegionIsTheUnprintedTopPart) {
  RuntimeDirectPrintQueueItem item = stopped_print(25.0, 100.0);
  item.region_enabled = true;
  item.region_top_fraction = 0.2;
  item.region_bottom_fraction = 0.8;
  const auto region = direct_print_remaining_region(item);
  ASSERT_TRUE(region.has_value());
  EXPECT_DOUBLE_EQ(region->first, 0.2);
  EXPECT_NEAR(region->second, 0.65, 1e-12);

  item.region_enabled = false;
  EXPECT_NEAR(direct_print_remaining_region(item)->second, 0.75, 1e-12);
}

TEST_F(DirectPrintRetry, NoRemainingRegionWithoutAPartialPrintBoundaryOrPreview) {
  struct Case {
    const char* name;
    double completed;
    double total;
    bool boundary;
    bool preview;
  };
  for (const Case& c : {Case{"nothing printed", 0.0, 100.0, true, true},
                        Case{"everything printed", 100.0, 100.0, true, true},
                        Case{"more than everything", 120.0, 100.0, true, true},
                        Case{"boundary unknown", 50.0, 100.0, false, true},
                        Case{"no preview", 50.0, 100.0, true, false},
                        Case{"length unknown", 50.0, std::nan(""), true, true}}) {
    SCOPED_TRACE(c.name);
    RuntimeDirectPrintQueueItem item = stopped_print(c.completed, c.total);
    item.remaining_region_boundary_confirmed = c.boundary;
    if (!c.preview) item.preview_sheets.clear();
    EXPECT_FALSE(direct_print_remaining_region(item).has_value());
  }
}

// The queue row offers the retries only once the job has ended.
TEST_F(DirectPrintRetry, FinishedRowsOfferRetryAndResume) {
  RuntimeDirectPrintQueueItem ended = stopped_print(25.0, 100.0);
  ended.id = "direct:1";
  RuntimeDirectPrintQueueItem active = ended;
  active.id = "direct:2";
  active.in_flight = true;
  const MainWindowSnapshot snapshot = assemble(panel_with({ended, active}));
  EXPECT_TRUE(snapshot.direct_print_rows[0].retry_source_available);
  EXPECT_TRUE(snapshot.direct_print_rows[0].resume_region_available);
  EXPECT_FALSE(snapshot.direct_print_rows[1].retry_source_available);
}

// --- Job figures ---

TEST(DirectPrintMetrics, PausesAreNotActiveTimeAndFeedsEstimateFromTheirRate) {
  const Clock::time_point now = Clock::now();
  RuntimeDirectPrintQueueItem job;
  job.total_length_mm = 2000.0;
  job.completed_length_mm = 500.0;
  job.physical_progress_valid = true;
  job.physical_started_at = now - 20min;
  job.paused_total = 5min;
  job.paused_since = now - 5min;  // still paused
  const RuntimeDirectPrintMetrics metrics = runtime_direct_print_metric_state(job, now);
  ASSERT_TRUE(metrics.valid);
  EXPECT_EQ(metrics.active_ns, std::chrono::nanoseconds(10min).count());
  EXPECT_NEAR(metrics.speed_m_per_hour, 3.0, 1e-9);
  EXPECT_DOUBLE_EQ(metrics.remaining_mm, 1500.0);

  RuntimeDirectPrintQueueItem feed;
  feed.kind = RuntimeDirectPrintJobKind::media_feed;
  feed.total_length_mm = 10000.0;
  feed.feed_speed_m_per_hour = 60.0;
  feed.physical_started_at = now - 3min;  // 3 of 10 metres at 60 m/h
  EXPECT_NEAR(runtime_direct_print_metric_state(feed, now).printed_mm, 3000.0, 1e-6);

  EXPECT_FALSE(runtime_direct_print_metric_state(RuntimeDirectPrintQueueItem{}, now).valid);
  EXPECT_EQ(runtime_direct_print_metric_number(0.04), "0.0");
  EXPECT_EQ(runtime_direct_print_metric_number(100.0), "100.0");
  EXPECT_EQ(runtime_direct_print_metric_number(-3.0), "0.0");
  EXPECT_EQ(runtime_direct_print_metric_number(std::nan("")), "--");
}

// --- Effect cards ---

TEST(EffectCards, HalftonePatternFamilies) {
  struct Case {
    int index;
    const char* family;
  };
  for (const Case& c : {Case{0, "grid_dots"}, Case{1, "grid_dots"}, Case{7, "grid_dots"}, Case{2, "lines"},
                        Case{3, "lines"}, Case{8, "lines"}, Case{4, "noise"}, Case{5, "noise"}, Case{13, "noise"},
                        Case{6, "grid"}, Case{9, "mesh_wave"}, Case{10, "dot_mesh_wave"}, Case{11, "dot_wave"},
                        Case{12, "line_wave"}, Case{99, "grid"}}) {
    EXPECT_STREQ(halftone_pattern_family(c.index), c.family) << c.index;
  }
}

TEST(EffectCards, NoPreviewRowKeepsEveryCardAtItsDefault) {
  MainWindowSnapshot snapshot;
  assemble_effect_cards(EffectCardSource{}, UiLanguage::English, snapshot);
  EXPECT_FALSE(snapshot.halftone_present);
  EXPECT_TRUE(snapshot.ai_upscale_row_id.empty());
  EXPECT_EQ(snapshot.ai_pack_status_text, "AI pack missing - not installed");
}

TEST(EffectCards, GpuListAndPreferredDevice) {
  EffectCardSource source;
  source.row_id = "file:1";
  source.platform_supports_ai_background_removal = true;
  source.gpu_devices = {{0, "Radeon", 8ull << 30, true, true, "pci:1"}, {1, "Intel", 0, false, false, "pci:2"}};
  source.gpu_provider_available = true;
  source.gpu_device_requestable = [](const std::string& device) { return device == "gpu0"; };
  source.background_options.preferred_device = "gpu1";
  source.ai_pack_message = "AI pack ready.";
  source.ai_pack_valid_installed_ready = true;
  MainWindowSnapshot snapshot;
  assemble_effect_cards(source, UiLanguage::English, snapshot);
  ASSERT_EQ(snapshot.gpu_devices.size(), 2u);
  EXPECT_EQ(snapshot.gpu_devices[0].label, "GPU 0: Radeon (8192 MB VRAM) - high performance");
  EXPECT_EQ(snapshot.gpu_devices[1].label, "GPU 1: Intel - unavailable");
  EXPECT_EQ(snapshot.background_device, "auto");  // gpu1 cannot be requested
  EXPECT_EQ(snapshot.ai_pack_status_text, "AI pack ready.");
  EXPECT_TRUE(snapshot.ai_pack_ready);

  source.background_options.preferred_device = "gpu0";
  MainWindowSnapshot usable;
  assemble_effect_cards(source, UiLanguage::English, usable);
  EXPECT_EQ(usable.background_device, "gpu0");

  // Without platform support the list stays empty and the device falls back.
  source.platform_supports_ai_background_removal = false;
  MainWindowSnapshot unsupported;
  assemble_effect_cards(source, UiLanguage::English, unsupported);
  EXPECT_TRUE(unsupported.gpu_devices.empty());
  EXPECT_EQ(unsupported.background_device, "auto");
  EXPECT_EQ(unsupported.ai_pack_status_text,
            "AI runtime unavailable on Linux - AI background removal is disabled in this build.");
}

class EffectCardsOfARow : public ::testing::Test {
 protected:
  EffectCardsOfARow() {
    RipSettings settings;
    settings.working_folder_path = homes.working_folder().string();
    service = create_product_runtime_service(settings, JobSettings{});
    dtf::qtui::PreparationRow row;
    row.id = "file:1";
    row.kind = "file";
    row.subtitle = "/art/a.png";
    row.thumbnail_path = row.subtitle;
    service->workspace.rows.push_back(row);
  }

  testing::TempUserHomes homes;
  std::shared_ptr<ProductQtRuntimeService> service;
};

TEST_F(EffectCardsOfARow, ARowWithoutReadableMetadataNeverOffersAiUpscale) {
  MainWindowSnapshot snapshot;
  assemble_effect_cards(effect_card_source_for_row(*service, "file:1"), UiLanguage::English, snapshot);
  EXPECT_EQ(snapshot.ai_upscale_row_id, "file:1");
  EXPECT_FALSE(snapshot.ai_upscale_available);
  EXPECT_EQ(snapshot.ai_upscale_text, "AI upscaling — the processed image will be used for printing.");
  EXPECT_TRUE(snapshot.halftone_present && snapshot.knockout_present && snapshot.background_removal_present);
  EXPECT_EQ(snapshot.save_png_text, "Save current processed PNG");
}

TEST_F(EffectCardsOfARow, LowResolutionRowOffersAiUpscaleAndActiveEffectsShow) {
  RuntimeFilePreviewMeta meta;
  meta.path = "/art/a.png";
  meta.width = 300;
  meta.height = 300;
  meta.print_width_in = 10.0f;
  meta.print_height_in = 10.0f;
  meta.probed = true;
  meta.valid = true;
  service->workspace.file_previews.set_metadata("file:1", meta);
  service->workspace.effect_activation.set(ProductGuiPreviewEffectKind::halftone, "file:1", true);

  MainWindowSnapshot snapshot;
  assemble_effect_cards(effect_card_source_for_row(*service, "file:1"), UiLanguage::English, snapshot);
  EXPECT_TRUE(snapshot.ai_upscale_available);  // 30 dpi
  EXPECT_TRUE(snapshot.halftone_active);
  EXPECT_FALSE(snapshot.knockout_active);
}

// --- Update indicator ---

TEST(UpdateCountdown, RoundsUpToWholeMinutes) {
  EXPECT_EQ(update_countdown_text(3541, UiLanguage::English), "1h 00m");
  EXPECT_EQ(update_countdown_text(7500, UiLanguage::English), "2h 05m");
  EXPECT_EQ(update_countdown_text(0, UiLanguage::English), "0h 00m");
  EXPECT_EQ(update_countdown_text(3541, UiLanguage::Russian), "1ч 00м");
}

class UpdateIndicator : public ::testing::Test {
 protected:
  UpdateIndicator() {
    RipSettings settings;
    settings.working_folder_path = homes.working_folder().string();
    service = create_product_runtime_service(settings, JobSettings{});
  }

  void announce_mandatory_update() {
    UpdateCheckResult result;
    result.transport_ok = result.parse_ok = result.request_ok = true;
    result.http_status = 200;
    result.update_available = true;
    result.mandatory = true;
    result.latest_version = "99.0.0";
    result.latest_build_id = "b7";
    service->updates.session.observe_check_result(result);
  }

  testing::TempUserHomes homes;
  testing::CountingPostingHooks window;
  std::shared_ptr<ProductQtRuntimeService> service;
};

TEST_F(UpdateIndicator, CountsDownTheGraceAndAsksForTheUpdateWhenItExpired) {
  EXPECT_FALSE(make_runtime_snapshot(*service).update_indicator_visible);

  announce_mandatory_update();
  service->updates.session.advance_active_usage(kMandatoryUpdateGraceSeconds - 3541, false);
  const MainWindowSnapshot counting = make_runtime_snapshot(*service);
  EXPECT_TRUE(counting.update_indicator_visible && counting.update_indicator_enabled);
  EXPECT_EQ(counting.update_indicator_phase, "red");
  EXPECT_EQ(counting.update_seconds_remaining, 3541u);
  EXPECT_EQ(counting.update_button_text, "Update · 1h 00m");
  EXPECT_EQ(counting.update_button_tooltip,
            "Latest mandatory update: 99.0.0 (b7). Active app time remaining: 1h 00m.");

  service->updates.session.advance_active_usage(4000, false);
  const MainWindowSnapshot expired = make_runtime_snapshot(*service);
  EXPECT_EQ(expired.update_indicator_phase, "expired");
  EXPECT_EQ(expired.update_button_text, "Update now");
  EXPECT_EQ(expired.update_button_tooltip,
            "Latest mandatory update: 99.0.0 (b7). The grace period expired; update is required when online.");
}

}  // namespace
}  // namespace dtf::gui::runtime

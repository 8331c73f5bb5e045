#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/hotfolder/hotfolder_intake.h"
#include "runtime/hotfolder/hotfolder_runtime.h"
#include "runtime/import/import_commands.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_hooks.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/service/snapshot_builder.h"
#include "runtime/workspace/file_preview_meta.h"
#include "runtime/workspace/import_cache_cleanup.h"
#include "runtime/workspace/source_identity_capture.h"
#include "runtime/zip_cache/cache_location.h"
#include "runtime/zip_cache/cache_pruning.h"
#include "testing/runtime/zip_builder.h"
#include "testing/runtime/counting_posting_hooks.h"
#include "testing/runtime/generated_artwork.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

using dtf::gui::HotFolderAutoRipIntent;
using dtf::qtui::PreparationRow;

PreparationRow row(std::string id, std::string kind, std::string parent = {}, std::string path = {}) {
  PreparationRow r;
  r.id = std::move(id);
  r.kind = std::move(kind);
  r.parent_id = std::move(parent);
  r.title = r.id;
  r.subtitle = path;
  r.thumbnail_path = path;
  return r;
}

dtf::HotFolderReadyFile ready_image(const std::string& path) {
  dtf::HotFolderReadyFile ready;
  ready.kind = HotFolderSourceKind::image_file;
  ready.source_path = path;
  ready.normalized_path = normalize_product_gui_source_path_utf8(path);
  ready.size_bytes = 100;
  ready.last_write_unix_seconds = 1700000000;
  ready.archive_fingerprint = ready.normalized_path + "|100|1700000000";
  ready.native_source_version = "v1";
  return ready;
}

class HotFolderRuntime : public ::testing::Test {
 protected:
  HotFolderRuntime() {
    RipSettings settings;
    settings.working_folder_path = homes.working_folder().string();
    service = create_product_runtime_service(settings, JobSettings{});
    configure_runtime_hotfolder_session_callbacks(*service);
    configure_runtime_import_session_callbacks(*service);
  }

  void auto_rip_on() {
    HotFolderSettings settings = service->hotfolder.session.settings();
    settings.incoming_file_mode = HotFolderIncomingFileMode::auto_rip;
    service->hotfolder.session.replace_settings(settings);
  }

  std::vector<std::string> pending_keys() const {
    std::vector<std::string> keys;
    for (const HotFolderAutoRipIntent& intent : service->hotfolder.session.app_state().pending_intents) {
      keys.push_back(HotFolderAppRuntimeState::intent_key(intent));
    }
    return keys;
  }

  // A RIP job runs for `row_id` until the test lets it end.
  void start_running_job(const std::string& row_id) {
    auto& session = service->rip.coordinator.running["queue:99"];
    session.start(98, "queue:99", row_id, row_id, {}, RuntimeRipJobCoordinator::TaskSession::make_worker_state(""),
                  job_done.get_future());
    service->rip.active_sources.row_ids().insert(row_id);
  }

  testing::TempUserHomes homes;
  testing::CountingPostingHooks window;
  std::shared_ptr<ProductQtRuntimeService> service;
  std::promise<RuntimeRipJobCompletion> job_done;
};

// A hot-folder image imported as a loose file is RIPped on its own; the new
// files of a nest once, through their nest; nothing twice.
TEST_F(HotFolderRuntime, OneIntentPerNewFileOrNestRow) {
  auto_rip_on();
  service->workspace.rows = {row("nest:3", "nest"), row("nestfile:3:file:1", "nest_file", "nest:3", "/hot/a.png"),
                             row("nestfile:3:file:2", "nest_file", "nest:3", "/hot/b.png"),
                             row("file:4", "file", {}, "/hot/c.png")};
  const SourceIdentitySnapshot recorded = product_gui_source_identity_from_hotfolder_ready(ready_image("/hot/a.png"));
  record_runtime_source_identity(*service, "nestfile:3:file:1", recorded);

  queue_runtime_hotfolder_auto_rip_intents(*service,
                                           {"nestfile:3:file:1", "nestfile:3:file:2", "file:4", "file:4", "nest:3"});
  EXPECT_EQ(pending_keys(), (std::vector<std::string>{"N:nest:3", "F:file:4"}));
  const auto& intents = service->hotfolder.session.app_state().pending_intents;
  EXPECT_EQ(intents[0].source, recorded);  // a nest carries its first file's identity
  EXPECT_EQ(intents[1].source.normalized_path, normalize_product_gui_source_path_utf8("/hot/c.png"));
  EXPECT_GT(intents[1].created_at_unix_seconds, 0);
  EXPECT_EQ(service->hotfolder.session.app_state().telemetry_counters[2], 2u);  // queued_for_rip

  // The RIP cannot take them in this build: they stay queued for later.
  EXPECT_EQ(pending_keys().size(), 2u);
}

TEST_F(HotFolderRuntime, WithoutAutomaticRipNothingIsQueued) {
  service->workspace.rows = {row("file:4", "file", {}, "/hot/c.png")};
  queue_runtime_hotfolder_auto_rip_intents(*service, {"file:4"});
  EXPECT_TRUE(pending_keys().empty());
}

TEST_F(HotFolderRuntime, DuplicateAndBacklogRefusalsAreCounted) {
  HotFolderSettings settings = service->hotfolder.session.settings();
  settings.max_pending_auto_rip_intents = 2;
  service->hotfolder.session.replace_settings(settings);
  HotFolderAppRuntimeState& state = service->hotfolder.session.app_state();

  EXPECT_TRUE(enqueue_runtime_hotfolder_auto_rip_intent(*service, {0, "file:1", {}, 0}, "a.png"));
  EXPECT_FALSE(enqueue_runtime_hotfolder_auto_rip_intent(*service, {0, "file:1", {}, 5}, "a.png"));
  EXPECT_EQ(state.telemetry_counters[8], 1u);  // dropped_duplicate
  EXPECT_TRUE(enqueue_runtime_hotfolder_auto_rip_intent(*service, {1, "file:1", {}, 0}, "a.png"));  // other key
  EXPECT_FALSE(enqueue_runtime_hotfolder_auto_rip_intent(*service, {0, "file:2", {}, 0}, "b.png"));
  EXPECT_EQ(state.dropped_by_limits_total, 1u);
  EXPECT_EQ(state.telemetry_counters[7], 1u);  // dropped_invalid
  EXPECT_EQ(state.history.events().back().message,
            "Hot Folder auto RIP backlog limit reached (2); skipping intent: b.png");
  EXPECT_FALSE(enqueue_runtime_hotfolder_auto_rip_intent(*service, {0, "", {}, 0}, "none"));
  EXPECT_GT(state.pending_intents.front().created_at_unix_seconds, 0);  // stamped on queueing
}

TEST_F(HotFolderRuntime, DispatchDropsIntentsWhoseRowIsGoneOrOfAnotherKind) {
  service->workspace.rows = {row("file:1", "file"), row("nest:2", "nest"), row("nestfile:2:file:5", "nest_file", "nest:2")};
  HotFolderAppRuntimeState& state = service->hotfolder.session.app_state();
  for (const HotFolderAutoRipIntent& intent :
       {HotFolderAutoRipIntent{0, "file:1", {}, 1}, HotFolderAutoRipIntent{1, "file:1", {}, 1},
        HotFolderAutoRipIntent{0, "file:9", {}, 1}, HotFolderAutoRipIntent{1, "nest:2", {}, 1},
        HotFolderAutoRipIntent{0, "nestfile:2:file:5", {}, 1}}) {
    state.pending_intents.push_back(intent);
  }
  state.reindex_intent_keys();
  state.intent_keys.erase("N:nest:2");  // its key was already erased by a caller

  EXPECT_TRUE(hotfolder_intent_target_exists(*service, {1, "nest:2", {}, 1}));
  EXPECT_FALSE(hotfolder_intent_target_exists(*service, {1, "file:1", {}, 1}));
  EXPECT_FALSE(hotfolder_intent_target_exists(*service, {0, "nestfile:2:file:5", {}, 1}));

  dispatch_runtime_hotfolder_pending_auto_rip_jobs(*service);
  EXPECT_EQ(pending_keys(), std::vector<std::string>{"F:file:1"});
  EXPECT_EQ(state.telemetry_counters[7], 3u);
}

// The log, the history and the status get what the worker handed over,
// also in a burst from several threads; the next snapshot applies it all.
TEST_F(HotFolderRuntime, WorkerEventsFromSeveralThreadsAreAppliedByTheNextSnapshot) {
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([this, t] {
      for (int i = 0; i < 75; ++i) {
        dtf::HotFolderEvent event;
        event.message = "[INFO] event " + std::to_string(t) + ":" + std::to_string(i);
        service->hotfolder.session.post_event(std::move(event));
        service->hotfolder.session.post_log_line("[INFO] scan " + std::to_string(t));
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(window.notify_soon.load(), 600);  // every item asks; the window coalesces

  make_runtime_snapshot(*service);
  EXPECT_EQ(service->hotfolder.session.app_state().history.events().size(), 300u);
  EXPECT_EQ(service->state.status_text().rfind("[INFO] event ", 0), 0u);
  EXPECT_NE(service->state.recent_log_text().find("[INFO] scan 3"), std::string::npos);
  EXPECT_TRUE(service->hotfolder.session.take_pending_events(10).events.empty());

  // An event without a message is kept but not published.
  service->hotfolder.session.post_event({});
  const std::string status = service->state.status_text();
  make_runtime_snapshot(*service);
  EXPECT_EQ(service->hotfolder.session.app_state().history.events().size(), 300u);
  EXPECT_EQ(service->state.status_text(), status);
}

// A vanished source whose row feeds the running RIP stays; its removal is
// remembered until the RIP ends.
TEST_F(HotFolderRuntime, VanishedSourceOfARowInARunningRipIsDeferred) {
  service->workspace.rows = {row("file:1", "file", {}, "/hot/a.png"), row("file:2", "file", {}, "/hot/b.png")};
  record_runtime_source_identity(*service, "file:1",
                                 product_gui_source_identity_from_hotfolder_ready(ready_image("/hot/a.png")));
  start_running_job("file:1");

  service->hotfolder.session.post_missing_source({HotFolderSourceKind::image_file, "/hot/a.png", ""});
  make_runtime_snapshot(*service);
  const HotFolderAppRuntimeState& state = service->hotfolder.session.app_state();
  ASSERT_EQ(state.deferred_file_removals.count("file:1"), 1u);
  EXPECT_TRUE(state.deferred_file_removals.at("file:1").source_backed);
  EXPECT_EQ(state.telemetry_counters[6], 1u);
  EXPECT_NE(service->state.recent_log_text().find("[INFO] Hot Folder source removal deferred until RIP ends: file:1"),
            std::string::npos);
  EXPECT_EQ(collect_file_ids_for_disappeared_source(*service, {HotFolderSourceKind::image_file, "/hot/b.png", ""}),
            std::vector<std::string>{});  // no recorded hot-folder identity: not a hot-folder row

  job_done.set_value({});
}

// A file already in the list starts no import; the log names it.
TEST_F(HotFolderRuntime, ReadyFileAlreadyLoadedIsSkipped) {
  service->workspace.rows = {row("file:1", "file", {}, "/hot/a.png")};
  service->hotfolder.session.post_ready_file(ready_image("/hot/a.png"));
  make_runtime_snapshot(*service);
  EXPECT_FALSE(runtime_import_work_pending(*service));
  EXPECT_NE(service->state.recent_log_text().find("[INFO] Hot Folder skipped already loaded source: " +
                                                  normalize_product_gui_source_path_utf8("/hot/a.png")),
            std::string::npos);
  EXPECT_EQ(service->hotfolder.session.app_state().telemetry_counters[8], 1u);
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row_id(*service, "file:1");
  ASSERT_NE(meta, nullptr);
  EXPECT_TRUE(meta->has_source_identity);  // the row now knows it came from the hot folder
}

// End to end: a ready image from the hot folder is imported as a loose
// file and gets its own automatic RIP; a second ready file waits while the
// import runs.
TEST_F(HotFolderRuntime, HotFolderImageImportedAsALooseFileGetsItsAutoRip) {
  auto_rip_on();
  const testing::GeneratedArtwork art = testing::write_generated_artwork(homes.root() / "hot");
  service->hotfolder.session.post_ready_file(ready_image(art.png8.string()));
  service->hotfolder.session.post_ready_file(ready_image(art.jpeg.string()));

  make_runtime_snapshot(*service);  // takes the first file, starts its import
  ASSERT_TRUE(runtime_import_work_pending(*service));
  make_runtime_snapshot(*service);  // the import runs: the second stays queued
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (pump_runtime_import_work(*service) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(service->workspace.rows.size(), 1u);
  const PreparationRow& imported = service->workspace.rows[0];
  EXPECT_EQ(imported.kind, "file");
  EXPECT_EQ(pending_keys(), std::vector<std::string>{"F:" + imported.id});
  EXPECT_EQ(service->hotfolder.session.app_state().telemetry_counters[1], 1u);  // imported

  EXPECT_EQ(service->hotfolder.session.take_pending_events(5).ready_files.size(), 1u);
}

TEST_F(HotFolderRuntime, ManualCacheCleanupIsRefusedWhileClosing) {
  const auto& cleanup = service->hotfolder.session.callbacks().queue_manual_cache_cleanup;
  ASSERT_TRUE(cleanup);
  service->state.set_status("before");
  service->updates.closing = true;
  std::string error;
  EXPECT_FALSE(cleanup(&error));
  EXPECT_EQ(error.rfind("ZIP cache cleanup was not started because ZUVRA is closing", 0), 0u);
  EXPECT_EQ(service->state.status_text(), "before");
}

// A hot-folder ZIP is extracted into the managed cache under the archive's
// fingerprint; while rows come from it, a cleanup that releases it keeps
// its directory (the rows' fingerprints carry a content signature, the
// directory name does not); once the rows are gone the same cleanup frees
// it.
TEST_F(HotFolderRuntime, ZipRowsProtectTheirCacheUntilTheyAreGone) {
  HotFolderSettings settings = service->hotfolder.session.settings();
  settings.archive_import_mode = HotFolderImportMode::import_to_list;
  service->hotfolder.session.replace_settings(settings);
  const testing::GeneratedArtwork art = testing::write_generated_artwork(homes.root() / "art");
  const std::string zip = (homes.root() / "hot" / "pack.zip").string();
  std::filesystem::create_directories(homes.root() / "hot");
  {
    std::ifstream png(art.png8, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(png)), {});
    zip::testing::ZipBuilder().file("pack/one.png", bytes).write(zip);
  }
  dtf::HotFolderReadyFile ready;
  ready.kind = HotFolderSourceKind::zip_archive;
  ready.source_path = zip;
  ready.normalized_path = normalize_product_gui_source_path_utf8(zip);
  ready.size_bytes = std::filesystem::file_size(zip);
  std::error_code ec;
  ready.last_write_unix_seconds = hotfolder_get_last_write_unix_seconds(zip, ec);
  ready.archive_fingerprint = make_hotfolder_source_fingerprint(ready.normalized_path, ready.size_bytes,
                                                                ready.last_write_unix_seconds, "0123456789abcdef");
  ready.native_source_version = "v1";
  service->hotfolder.session.post_ready_file(ready);
  make_runtime_snapshot(*service);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (pump_runtime_import_work(*service) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(service->workspace.rows.size(), 1u) << service->state.recent_log_text();
  const std::filesystem::path cache =
      std::filesystem::path(managed_import_cache_root()) /
      managed_import_cache_dir_name_for_fingerprint(managed_import_archive_fingerprint(zip));
  ASSERT_TRUE(std::filesystem::exists(cache / ".ready"));
  EXPECT_EQ(collect_runtime_active_archive_fingerprints(*service), std::set<std::string>{ready.archive_fingerprint});
  EXPECT_EQ(service->hotfolder.session.callbacks().active_archive_fingerprints(),
            std::set<std::string>{ready.archive_fingerprint});
  EXPECT_TRUE(collect_runtime_active_archive_fingerprints(*service, {service->workspace.rows[0].id}).empty());

  const auto run_cleanup = [&] {
    bool already = true;
    EXPECT_TRUE(queue_runtime_managed_cache_cleanup(*service, {ready.archive_fingerprint}, "test", false, &already));
    EXPECT_FALSE(already);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (runtime_managed_cache_cleanup_active(*service) && std::chrono::steady_clock::now() < until) {
      poll_runtime_managed_cache_cleanup(*service);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  run_cleanup();
  EXPECT_TRUE(std::filesystem::exists(cache));
  EXPECT_NE(service->state.recent_log_text().find("Archive cache directories removed: 0."), std::string::npos);
  service->workspace.rows.clear();
  run_cleanup();
  EXPECT_FALSE(std::filesystem::exists(cache));
  EXPECT_NE(service->state.recent_log_text().find("Archive cache directories removed: 1."), std::string::npos);
}

TEST(RuntimeFileStem, DropsOnlyTheLastExtension) {
  EXPECT_EQ(runtime_file_stem("/in/archive.tar.gz"), "archive.tar");
  EXPECT_EQ(runtime_file_stem("/in/logo"), "logo");
  EXPECT_EQ(runtime_file_stem("/in/folder/"), "");
}

}  // namespace
}  // namespace dtf::gui::runtime

// The hot folder's start-up reconciliation: restored intents and removals
// checked against the preparation list and the disk, and the outcome
// recorded in the hot-folder history.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/startup/startup_restores.h"
#include "runtime/startup/startup_restores_internal.h"
#include "runtime/startup/tests/startup_restore_test_support.h"
#include "testing/runtime/scripted_platform_services.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

class HotFolderStartupReconcile : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(homes.working_folder());
    present = (homes.root() / "present.png").string();
    dtf::testing::write_file(present, "png");
    service = testing_support::build_restore_test_service(homes);
    service->updates.closing = true;  // nothing is handed to the RIP here
  }

  std::vector<std::string> history() const {
    std::vector<std::string> messages;
    for (const auto& event : service->hotfolder.session.app_state().history.events()) messages.push_back(event.message);
    return messages;
  }

  void enable(const std::string& folder) {
    HotFolderSettings settings = service->hotfolder.session.settings();
    settings.enabled = true;
    settings.folder_path = folder;
    service->hotfolder.session.replace_settings(settings);
  }

  static SourceIdentitySnapshot backed(const std::string& path) {
    SourceIdentitySnapshot source;
    source.source_backed = true;
    source.normalized_path = path;
    return source;
  }

  testing::TempUserHomes homes;
  testing::ScriptedPlatformServices platform;
  std::string present;
  std::shared_ptr<ProductQtRuntimeService> service;
};

TEST_F(HotFolderStartupReconcile, DisabledFolderOnlySummarisesItsOwnRestore) {
  reconcile_runtime_hotfolder_startup(*service);
  EXPECT_TRUE(history().empty());

  auto& app = service->hotfolder.session.app_state();
  app.restored_intent_count = 2;
  app.restore_expired_count = 1;
  reconcile_runtime_hotfolder_startup(*service);
  EXPECT_EQ(history(), (std::vector<std::string>{
                           "Hot Folder runtime restore: queued=2, unresolved=0, dropped_stale=1, dropped_invalid=0."}));
}

TEST_F(HotFolderStartupReconcile, UnavailableFolderDefersEverything) {
  enable((homes.root() / "no-such-folder").string());
  dtf::gui::HotFolderAutoRipIntent intent;
  intent.id = "file:1";
  service->hotfolder.session.app_state().pending_intents.push_back(intent);
  reconcile_runtime_hotfolder_startup(*service);
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].rfind("Hot Folder startup root unavailable, reconcile deferred: ", 0), 0u);
  EXPECT_EQ(service->hotfolder.session.app_state().history.events()[0].level, 1);
  EXPECT_EQ(service->state.status_text(), "Hot Folder startup reconcile deferred: path unavailable.");
  EXPECT_EQ(service->hotfolder.session.app_state().pending_intents.size(), 1u);  // untouched
}

TEST_F(HotFolderStartupReconcile, IntentsRequeuedKeptOrDroppedAndGoneRowsRemoved) {
  enable(homes.root().string());
  auto& ws = service->workspace;
  dtf::qtui::PreparationRow live;
  live.id = "file:1";
  live.kind = "file";
  dtf::qtui::PreparationRow gone_row;
  gone_row.id = "file:2";
  gone_row.kind = "file";
  ws.rows = {live, gone_row};
  RuntimeFilePreviewMeta meta;
  meta.source_identity = backed((homes.root() / "vanished.png").string());
  meta.has_source_identity = true;
  ws.file_previews.set_metadata("file:2", meta);

  auto& app = service->hotfolder.session.app_state();
  const auto add = [&](const std::string& id, SourceIdentitySnapshot source) {
    dtf::gui::HotFolderAutoRipIntent intent;
    intent.id = id;
    intent.source = std::move(source);
    app.pending_intents.push_back(intent);
  };
  add("file:1", backed(present));                                  // target exists: queued again
  add("file:9", backed(present));                                  // target gone, source-backed: unresolved
  add("file:8", SourceIdentitySnapshot{});                         // target gone, not source-backed: dropped
  add("file:7", backed((homes.root() / "vanished.png").string()));  // source gone: invalid
  app.reindex_intent_keys();

  reconcile_runtime_hotfolder_startup(*service);
  ASSERT_EQ(app.pending_intents.size(), 1u);
  EXPECT_EQ(app.pending_intents[0].id, "file:1");
  ASSERT_EQ(app.unresolved_intents.size(), 1u);
  EXPECT_EQ(app.unresolved_intents[0].id, "file:9");
  // The row whose source is gone is handed to the row removal (with its
  // sources left alone); that removal belongs to the workspace.
  const std::vector<std::string> messages = history();
  const auto has = [&](const std::string& text) {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  };
  EXPECT_TRUE(has("Hot Folder startup reconcile removed invalid source-backed items: 1."));
  EXPECT_TRUE(has("Hot Folder startup reconcile dropped invalid intent(s): 1."));
  EXPECT_TRUE(has("Hot Folder runtime restore: queued=0, unresolved=0, startup requeued=1."));
  for (const std::string& message : messages) EXPECT_EQ(message.find("dropped_stale="), std::string::npos);
}

}  // namespace
}  // namespace dtf::gui::runtime

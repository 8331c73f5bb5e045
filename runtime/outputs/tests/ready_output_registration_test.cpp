// Ready outputs: registration of plain and grouped outputs into the store,
// the group repair, the catalogue document and its write under the
// protection rules, and the preview store beside each output.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "platform/files/json_file.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/outputs/ready_output_preview_store.h"
#include "runtime/outputs/ready_output_registration.h"
#include "runtime/persistence/ready_output_catalogue_file.h"
#include "runtime/rip/rip_completion.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/startup/ready_restore_io.h"
#include "testing/runtime/preview_store_waits.h"
#include "testing/runtime/rip_completions.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using dtf::qtui::QueueRowStateKind;

class ReadyOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    service = create_product_runtime_service(RipSettings{}, JobSettings{});
    // Nothing was restored, so nothing is protected in these tests.
    service->config.ready_catalog_autosave_allowed = true;
  }
  void TearDown() override { dtf::testing::wait_for_preview_stores(*service); }

  // Print files as a job leaves them: in its pending folder of the store.
  std::vector<std::string> pending_outputs(std::uint64_t job, int count) {
    const fs::path dir = dtf::gui::ready_rip_output_pending_dir(job, 1000 + job);
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) {
      out.push_back((dir / ("job" + std::to_string(job) + "_" + std::to_string(i) + ".prt")).string());
      dtf::testing::write_file(out.back(), "print file " + std::to_string(i));
    }
    return out;
  }

  static dtf::qtui::PreviewSheet sheet(const std::string& id, int items = 1) {
    dtf::qtui::PreviewSheet s;
    s.id = id;
    s.width_in = 22;
    s.height_in = 10;
    for (int i = 0; i < items; ++i) {
      dtf::qtui::PreviewItem item;
      item.id = id + "_" + std::to_string(i);
      item.thumbnail_image.width = 2;
      item.thumbnail_image.height = 2;
      item.thumbnail_image.stride = 8;
      item.thumbnail_image.pixels = {0xFF0000FFu, 0x80404040u, 0u, 0xFFFFFFFFu};
      s.items.push_back(item);
    }
    return s;
  }

  Json catalogue() {
    Json doc;
    EXPECT_TRUE(parse_json_file_bounded(runtime_ready_rip_output_state_path(*service), 1 << 26, doc, nullptr, nullptr));
    return doc;
  }

  const ProductGuiQueueRowState* row(const std::string& id) const {
    for (const auto& r : service->outputs.coordinator.rows) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }

  dtf::testing::TempUserHomes homes;
  dtf::testing::ScriptedPlatformServices platform;
  std::shared_ptr<ProductQtRuntimeService> service;
};

TEST_F(ReadyOutputs, OneOutputMovesIntoItsStoreAndIsCatalogued) {
  const std::vector<std::string> files = pending_outputs(7, 1);
  const std::string id = register_runtime_rip_outputs(*service, "Logo", files, {sheet("s1")}, QueueRowStateKind::ready,
                                                      true, false, 7, std::nullopt, {});
  EXPECT_EQ(id, "ripout:0");
  const RuntimeRipOutputRecord& record = service->outputs.coordinator.records.at(id);
  ASSERT_EQ(record.output_paths.size(), 1u);
  EXPECT_EQ(fs::path(record.output_paths[0]).parent_path().filename(), "ripout_0");
  EXPECT_EQ(fs::path(record.output_paths[0]).filename(), "job7_1.prt");
  EXPECT_TRUE(fs::exists(record.output_paths[0]));
  EXPECT_FALSE(fs::exists(fs::path(files[0]).parent_path())) << "the pending folder was renamed";
  EXPECT_EQ(row(id)->state, "Ready");
  EXPECT_TRUE(service->config.ready_catalog_saved);

  const Json doc = catalogue();
  EXPECT_EQ(doc["version"], 2);
  EXPECT_EQ(doc["next_id"], 1);
  ASSERT_EQ(doc["outputs"].size(), 1u);
  const Json& entry = doc["outputs"][0];
  EXPECT_EQ(entry["id"], id);
  EXPECT_EQ(entry["state_code"], "ready");
  EXPECT_EQ(entry["detail_kind"], "dimensions");
  EXPECT_EQ(entry["order_index"], 7);
  EXPECT_EQ(entry["output_paths"][0], record.output_paths[0]);
  EXPECT_EQ(entry["preview_sheet_count"], 1);
  EXPECT_FALSE(entry.contains("preview_store_root"));
  EXPECT_FALSE(entry.contains("tavik_job"));

  dtf::testing::wait_for_preview_stores(*service);
  const fs::path item_dir = runtime_ready_rip_output_item_dir(id, {}, false);
  Json store;
  ASSERT_TRUE(parse_json_file_bounded((item_dir / "preview_sheets.json").string(), 1 << 20, store, nullptr, nullptr));
  EXPECT_EQ(store["version"], 1);
  EXPECT_EQ(store["sheets"][0]["items"][0]["thumbnail_image"]["png"], "sheet_1_item_1_thumb.png");
  EXPECT_TRUE(fs::exists(item_dir / "sheet_1_item_1_thumb.png"));
}

TEST_F(ReadyOutputs, SeveralOutputsBecomeAGroupWithOneChildPerSheet) {
  const std::vector<std::string> files = pending_outputs(3, 2);
  const std::string id = register_runtime_rip_outputs(*service, "Gang", files, {sheet("a"), sheet("b"), sheet("c")},
                                                      QueueRowStateKind::ready, true, false, 3, std::nullopt, {});
  EXPECT_EQ(id, "ripout:0");
  const auto& rows = service->outputs.coordinator.rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].kind, "rip_output_group");
  EXPECT_EQ(rows[0].child_count, 2);
  EXPECT_EQ(rows[1].title, "Gang sheet 1");
  EXPECT_EQ(rows[2].sheet_index, 2);
  const auto& records = service->outputs.coordinator.records;
  EXPECT_EQ(records.at(id).child_ids, (std::vector<std::string>{"ripout:1", "ripout:2"}));
  // Three sheets for two files: the group keeps them, the children get none.
  EXPECT_EQ(records.at(id).preview_sheets.size(), 3u);
  EXPECT_TRUE(records.at("ripout:1").preview_sheets.empty());
  EXPECT_EQ(records.at("ripout:2").output_paths, std::vector<std::string>{records.at(id).output_paths[1]});
  const Json doc = catalogue();
  ASSERT_EQ(doc["outputs"].size(), 1u) << "children are listed by their group only";
  EXPECT_EQ(doc["outputs"][0]["child_ids"].size(), 2u);
  EXPECT_EQ(doc["next_id"], 3);
}

TEST_F(ReadyOutputs, FilesFromSeveralFoldersAreCopiedUnderFreeNames) {
  const fs::path a = homes.root() / "one" / "x.prt";
  const fs::path b = homes.root() / "two" / "x.prt";
  fs::create_directories(a.parent_path());
  fs::create_directories(b.parent_path());
  dtf::testing::write_file(a, "first");
  dtf::testing::write_file(b, "second");
  const std::string id = register_runtime_rip_outputs(*service, "Copy", {a.string(), b.string()}, {},
                                                      QueueRowStateKind::ready, true, false, 1, std::nullopt, {});
  const auto& paths = service->outputs.coordinator.records.at(id).output_paths;
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(fs::path(paths[0]).filename(), "x.prt");
  EXPECT_EQ(fs::path(paths[1]).filename(), "x_2.prt");
  EXPECT_TRUE(fs::exists(a)) << "a copy leaves the original";
}

TEST_F(ReadyOutputs, RegistrationErrorsAreThrownBeforeAnyRow) {
  JobSettings tavik;
  EXPECT_EQ(dtf::testing::thrown_text<std::runtime_error>([&] {
              register_runtime_rip_outputs(*service, "T", pending_outputs(1, 2), {}, QueueRowStateKind::ready, true,
                                           false, 1, tavik, {std::string(64, 'a')});
            }),
            "Incomplete Tavik Ready checksum manifest.");
  EXPECT_TRUE(service->outputs.coordinator.rows.empty());
}

TEST_F(ReadyOutputs, GroupRepairRecreatesMissingChildrenOnce) {
  ProductGuiQueueRowState group;
  group.id = "ripout:9";
  group.title = "Restored";
  group.kind = "rip_output_group";
  group.state_kind = QueueRowStateKind::ready;
  group.order_index = 4;
  RuntimeRipOutputRecord record;
  record.output_paths = {"/a.prt", "/b.prt", "/c.prt"};
  service->outputs.coordinator.append_output(group, record);
  EXPECT_TRUE(repair_runtime_rip_output_group_children(*service));
  const auto& rows = service->outputs.coordinator.rows;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].id, "ripout:9:sheet:1");
  EXPECT_EQ(rows[3].id, "ripout:9:sheet:3");
  EXPECT_EQ(rows[0].child_count, 3);
  EXPECT_EQ(service->outputs.coordinator.records.at("ripout:9:sheet:2").output_paths,
            std::vector<std::string>{"/b.prt"});
  EXPECT_FALSE(repair_runtime_rip_output_group_children(*service));
  service->outputs.coordinator.rows[2].sheet_index = 7;
  EXPECT_TRUE(repair_runtime_rip_output_group_children(*service));
  EXPECT_EQ(service->outputs.coordinator.rows[2].sheet_index, 2);
}

TEST_F(ReadyOutputs, CatalogueLeavesOutRowsWithoutFilesAndUsesTheRecordsOrder) {
  auto& outputs = service->outputs.coordinator;
  ProductGuiQueueRowState no_record;
  no_record.id = "ripout:1";
  outputs.rows.push_back(no_record);
  ProductGuiQueueRowState empty = no_record;
  empty.id = "ripout:2";
  outputs.append_output(empty, RuntimeRipOutputRecord{});
  ProductGuiQueueRowState kept = no_record;
  kept.id = "ripout:3";
  kept.detail_kind = 0;
  RuntimeRipOutputRecord record;
  record.output_paths = {"/k.prt"};
  record.order_index = 12;
  record.preview_store_root = "/store";
  outputs.append_output(kept, record);
  const Json doc = build_runtime_ready_rip_outputs_document(*service);
  ASSERT_EQ(doc["outputs"].size(), 1u);
  EXPECT_EQ(doc["outputs"][0]["id"], "ripout:3");
  EXPECT_EQ(doc["outputs"][0]["order_index"], 12);
  EXPECT_EQ(doc["outputs"][0]["detail_kind"], "status");
  EXPECT_EQ(doc["outputs"][0]["preview_store_root"], "/store");
  EXPECT_EQ(doc["outputs"][0]["preview_store_version"], 0);

  outputs.rows.back().detail_kind = 2;
  EXPECT_FALSE(persist_runtime_ready_rip_outputs_state(*service));
  EXPECT_NE(service->state.error().message.find("Unknown Ready queue detail kind."), std::string::npos);
  EXPECT_FALSE(service->config.ready_catalog_saved);
}

TEST_F(ReadyOutputs, AProtectedCatalogueIsKeptUntilThePreserveAndSaveChoice) {
  const std::string path = runtime_ready_rip_output_state_path(*service);
  dtf::testing::write_file(path, "{\"unreadable\": ");
  service->config.ready_catalog_autosave_allowed = false;
  EXPECT_FALSE(persist_runtime_ready_rip_outputs_state(*service));
  EXPECT_TRUE(service->state.recent_log_text().find("[ERROR] Ready catalog was not saved: the existing catalog") !=
              std::string::npos);
  EXPECT_FALSE(service->state.has_error());
  std::ifstream old(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "{\"unreadable\": ");

  service->config.close_save = true;
  EXPECT_TRUE(persist_runtime_ready_rip_outputs_state(*service));
  service->config.close_save = false;
  EXPECT_TRUE(service->config.ready_catalog_autosave_allowed);
  std::ifstream kept(path + ".recovery-1");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{\"unreadable\": ");
  EXPECT_NE(service->state.recent_log_text().find("[INFO] Current catalog committed: " + path), std::string::npos);
  EXPECT_EQ(catalogue()["outputs"].size(), 0u);
}

TEST_F(ReadyOutputs, ActionsFollowTheOutputTarget) {
  RuntimeRipOutputRecord record;
  record.output_paths = {"/o.prt"};
  record.prepared_for_tcp = true;
  ProductGuiQueueRowState r;
  r.id = "ripout:1";
  service->outputs.coordinator.append_output(r, record);
  struct Case {
    const char* target;
    bool sendable;
    bool folder;
  };
  for (const Case& c : {Case{"tcp", true, false}, Case{"file", true, true}}) {
    service->config.settings.output_target = c.target;
    sync_runtime_ready_output_actions_for_output_mode(*service, false);
    EXPECT_EQ(row("ripout:1")->sendable, c.sendable) << c.target;
    EXPECT_EQ(row("ripout:1")->save_to_folder, c.folder) << c.target;
  }
  const auto revision = service->state.queue_revision;
  sync_runtime_ready_output_actions_for_output_mode(*service, true);
  EXPECT_EQ(service->state.queue_revision, revision) << "nothing changed, nothing saved";
}

}  // namespace
}  // namespace dtf::gui::runtime

namespace dtf::gui::runtime {
namespace {

// The start-up restore writes through its IO object; a cancellation is
// honoured before the catalogue is replaced, never after.
TEST_F(ReadyOutputs, ACancelledRestoreWriteLeavesThePreviousCatalogue) {
  const std::string path = runtime_ready_rip_output_state_path(*service);
  ASSERT_TRUE(persist_runtime_ready_rip_outputs_state(*service));
  std::ifstream before_stream(path);
  const std::string before(std::istreambuf_iterator<char>(before_stream), {});
  register_runtime_rip_outputs(*service, "Late", pending_outputs(4, 1), {}, QueueRowStateKind::ready, true, false, 4,
                               std::nullopt, {});
  std::ifstream registered(path);
  const std::string with_output(std::istreambuf_iterator<char>(registered), {});
  ProductGuiReadyRestoreIo io(UiLanguage::English);
  io.cancel_requested = true;
  service->outputs.next_ready_id = 99;
  EXPECT_THROW(persist_runtime_ready_rip_outputs_state(*service, &io), ProductGuiReadyRestoreIo::Cancelled);
  std::ifstream after(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), with_output);
  EXPECT_FALSE(service->config.ready_catalog_saved);
  io.cancel_requested = false;
  EXPECT_TRUE(persist_runtime_ready_rip_outputs_state(*service, &io));
  EXPECT_EQ(catalogue()["next_id"], 99);
  EXPECT_NE(before, with_output);
}

}  // namespace
}  // namespace dtf::gui::runtime

namespace dtf::gui::runtime {
namespace {

// A job whose outputs cannot be registered is a failed job: its queue row
// says so, its preparation row stays, and nothing reports success.
TEST_F(ReadyOutputs, ARegistrationErrorTakesTheFailurePath) {
  dtf::qtui::PreparationRow prep;
  prep.id = "file:1";
  prep.kind = "file";
  service->workspace.rows.push_back(prep);
  ProductGuiQueueRowState queue;
  queue.id = "queue:3";
  queue.state = "running";
  queue.state_kind = QueueRowStateKind::running;
  service->state.queue_rows.push_back(queue);
  RuntimeRipJobCompletion done = dtf::testing::succeeded_rip_completion(2, "file:1", "Logo", pending_outputs(2, 1));
  done.tavik_job = JobSettings{};  // a vendor-printer job without its checksum manifest
  apply_runtime_rip_completion(*service, std::move(done), {});
  EXPECT_TRUE(service->outputs.coordinator.rows.empty());
  ASSERT_EQ(service->state.queue_rows.size(), 1u);
  EXPECT_EQ(service->state.queue_rows[0].state, "failed");
  EXPECT_EQ(service->state.queue_rows[0].detail, "Incomplete Tavik Ready checksum manifest.");
  EXPECT_EQ(service->workspace.rows.size(), 1u);
  EXPECT_EQ(service->state.error().code, "product_gui_runtime.rip_failed");
  EXPECT_EQ(service->state.recent_log_text().find("[OK] RIP completed"), std::string::npos);
  EXPECT_NE(service->state.status_text(), "RIP completed.");
}

}  // namespace
}  // namespace dtf::gui::runtime

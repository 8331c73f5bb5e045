// The ready outputs restored at start-up from the saved catalogue: outputs
// checked against the files that exist now, older state texts mapped, and
// all or nothing when one saved output is invalid.
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/startup/ready_output_preview_store.h"
#include "runtime/startup/startup_restores_internal.h"
#include "runtime/startup/tests/startup_restore_test_support.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

using nlohmann::json;
using dtf::qtui::QueueRowStateKind;
namespace fs = std::filesystem;

class ReadyOutputsRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(homes.working_folder());
    for (const char* name : {"a.prn", "b.prn"}) {
      const std::string path = (homes.root() / name).string();
      dtf::testing::write_file(path, "prn");
      present.push_back(path);
    }
    catalog = homes.root() / "state.json";
  }

  std::shared_ptr<ProductQtRuntimeService> build() { return testing_support::build_restore_test_service(homes); }

  void restore(ProductQtRuntimeService& service) {
    ProductGuiReadyRestoreIo io(UiLanguage{});
    restore_ready_outputs_from(service, catalog.string(), io);
  }

  json good_document() const {
    json first = {{"id", "ready:5"}, {"title", "Shirt"}, {"output_paths", {present[0]}}, {"state_code", "sent"},
                  {"verified", true}};
    json second = {{"id", "ready:9"},
                   {"output_paths", {present[1], (homes.root() / "gone1.prn").string(), (homes.root() / "gone2.prn").string()}},
                   {"state", "Sent \u2713"}};
    return json{{"version", 3}, {"next_id", 3}, {"selected_id", "ready:9"}, {"outputs", {second, first}}};
  }

  testing::TempUserHomes homes;
  testing::ScriptedPlatformServices platform;
  std::vector<std::string> present;
  fs::path catalog;
};

TEST_F(ReadyOutputsRestore, OutputsComeBackCheckedAgainstTheirFiles) {
  dtf::testing::write_file(catalog, good_document().dump());
  const auto service = build();
  const std::uint64_t revision = service->state.queue_revision;
  restore(*service);

  const auto& rows = service->outputs.coordinator.rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "ready:5");  // order index taken from the id
  EXPECT_EQ(rows[0].order_index, 5u);
  EXPECT_EQ(rows[0].state_kind, QueueRowStateKind::sent);
  EXPECT_TRUE(rows[0].verified);
  EXPECT_EQ(rows[0].progress_percent, 100);
  EXPECT_TRUE(service->outputs.coordinator.records.at("ready:5").prepared_for_tcp);

  const ProductGuiQueueRowState& missing = rows[1];
  EXPECT_EQ(missing.title, "RIP output");
  EXPECT_EQ(missing.state, "Files unavailable");
  EXPECT_EQ(missing.state_kind, QueueRowStateKind::failed);
  EXPECT_EQ(missing.detail,
            "2 of 3 expected RIP files are unavailable. Complete manifest retained; restore access and retry. " +
                (homes.root() / "gone1.prn").string());
  EXPECT_EQ(service->outputs.coordinator.records.at("ready:9").output_paths.size(), 3u);
  EXPECT_EQ(service->state.selection.ready_output_id, "ready:9");
  EXPECT_TRUE(service->state.outputs_available);
  // The restore raises the revision; re-resolving the output actions may raise it again.
  EXPECT_GT(service->state.queue_revision, revision);
  EXPECT_GE(service->outputs.next_ready_id, 10u);
  EXPECT_TRUE(service->config.ready_catalog_autosave_allowed);
  EXPECT_TRUE(service->config.startup_notices.empty());
  EXPECT_NE(service->state.recent_log_text().find("[WARN] RIP output: 2 of 3"), std::string::npos);
}

TEST_F(ReadyOutputsRestore, OlderStateTextsAndDefaults) {
  struct Case {
    json state;
    QueueRowStateKind kind;
    bool verified;
    const char* text;
  };
  const std::vector<Case> cases = {
      {nullptr, QueueRowStateKind::ready, false, "Ready"},
      {"Sent (unverified)", QueueRowStateKind::sent, false, "Sent (unverified)"},
      {"Partially sent", QueueRowStateKind::partially_sent, false, "Partially sent"},
      {"Send failed", QueueRowStateKind::failed, false, "Send failed"},
      {"Bereit", QueueRowStateKind::ready, false, "Ready"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    json output = {{"id", "ready:1"}, {"output_paths", {present[0]}}, {"state_code", 6}};
    if (!c.state.is_null()) output["state"] = c.state;
    dtf::testing::write_file(catalog, json{{"outputs", {output}}}.dump());
    const auto service = build();
    restore(*service);
    ASSERT_EQ(service->outputs.coordinator.rows.size(), 1u);
    const ProductGuiQueueRowState& row = service->outputs.coordinator.rows[0];
    EXPECT_EQ(row.state_kind, c.kind);
    EXPECT_EQ(row.verified, c.verified);
    EXPECT_EQ(row.state, c.text);
  }
}

TEST_F(ReadyOutputsRestore, OneInvalidOutputDropsTheQueueAndKeepsTheCatalog) {
  struct Case {
    const char* name;
    void (*mutate)(json&);
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"duplicate id", [](json& d) { d["outputs"][1]["id"] = "ready:9"; }, "Ready catalog has an empty or duplicate item identity."},
      {"empty id", [](json& d) { d["outputs"][1]["id"] = ""; }, "Ready catalog has an empty or duplicate item identity."},
      {"no manifest", [](json& d) { d["outputs"][1].erase("output_paths"); }, "Ready output item has no expected file manifest."},
      {"tavik in version 2", [](json& d) { d["version"] = 2; d["outputs"][1]["tavik_job"] = json::object(); },
       "Invalid saved Tavik destination snapshot: "},
      {"detail kind case", [](json& d) { d["outputs"][1]["detail_kind"] = "Dimensions"; }, "Ready catalog detail kind is invalid."},
      {"detail kind number", [](json& d) { d["outputs"][1]["detail_kind"] = 1; }, "Ready catalog detail kind is invalid."},
      {"relative preview root", [](json& d) { d["outputs"][1]["preview_store_root"] = "relative/store"; },
       "Invalid saved ready preview folder."},
      {"id leaving the store", [](json& d) { d["outputs"][1]["id"] = "../../etc"; }, "Invalid saved ready preview folder."},
      {"id with separator", [](json& d) { d["outputs"][1]["id"] = "a/b"; }, "Invalid saved ready preview folder."},
      {"wrong type", [](json& d) { d["outputs"][1]["sendable"] = "yes"; }, "type must be boolean"},
      {"string version", [](json& d) { d["version"] = "3"; }, "Ready catalog version must be an integer."},
      {"fraction version", [](json& d) { d["version"] = 2.5; }, "Ready catalog version must be an integer."},
      {"version 4", [](json& d) { d["version"] = 4; }, "Unsupported or invalid Ready catalog schema."},
      {"version 0", [](json& d) { d["version"] = 0; }, "Unsupported or invalid Ready catalog schema."},
      {"no outputs", [](json& d) { d.erase("outputs"); }, "Unsupported or invalid Ready catalog schema."},
      {"array root", [](json& d) { d = json::array(); }, "Unsupported or invalid Ready catalog schema."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json document = good_document();
    c.mutate(document);
    const std::string bytes = document.dump();
    dtf::testing::write_file(catalog, bytes);
    const auto service = build();
    restore(*service);
    EXPECT_TRUE(service->outputs.coordinator.rows.empty());
    EXPECT_TRUE(service->outputs.coordinator.records.empty());
    EXPECT_FALSE(service->config.ready_catalog_autosave_allowed);
    ASSERT_EQ(service->config.startup_notices.size(), 1u);
    const StartupRestoreNotice& notice = service->config.startup_notices[0];
    EXPECT_EQ(notice.scope, 1);
    EXPECT_EQ(notice.state, 1);
    EXPECT_EQ(notice.error.code, "product_gui_runtime.ready_catalog_restore_failed");
    EXPECT_EQ(notice.error.message.rfind("Ready output catalog could not be restored; automatic overwrite disabled. This "
                                         "restore attempt did not delete print files. ",
                                         0),
              0u);
    EXPECT_NE(notice.error.message.find(c.expected), std::string::npos) << notice.error.message;
    EXPECT_EQ(dtf::testing::read_file(catalog), bytes);
    for (const std::string& path : present) EXPECT_TRUE(fs::exists(path));
  }
}

TEST_F(ReadyOutputsRestore, AbsentUnreadableAndCancelled) {
  {
    const auto service = build();
    restore(*service);
    EXPECT_TRUE(service->config.startup_notices.empty());
    EXPECT_TRUE(service->config.ready_catalog_autosave_allowed);
  }
  {
    dtf::testing::write_file(catalog, "{\"outputs\": [");
    const auto service = build();
    restore(*service);
    EXPECT_FALSE(service->config.ready_catalog_autosave_allowed);
    ASSERT_EQ(service->config.startup_notices.size(), 1u);
    EXPECT_EQ(service->config.startup_notices[0].error.message.rfind(
                  "Ready output catalog could not be restored; its original file is preserved", 0),
              0u);
  }
  {
    const std::string bytes = good_document().dump();
    dtf::testing::write_file(catalog, bytes);
    const auto service = build();
    ProductGuiReadyRestoreIo io(UiLanguage{});
    io.cancel_requested = true;
    EXPECT_THROW(restore_ready_outputs_from(*service, catalog.string(), io), ProductGuiReadyRestoreIo::Cancelled);
    EXPECT_TRUE(service->config.startup_notices.empty());
    EXPECT_EQ(dtf::testing::read_file(catalog), bytes);
  }
}

TEST_F(ReadyOutputsRestore, PlainPathComponents) {
  for (const char* good : {"ready:1", "a b", "x.y"}) EXPECT_TRUE(plain_path_component(good)) << good;
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                std::string("a\\b"), std::string("a\0b", 3), std::string(256, 'x')}) {
    EXPECT_FALSE(plain_path_component(bad));
  }
}

TEST_F(ReadyOutputsRestore, RobustnessAgainstMutatedCatalogs) {
  const std::string good = good_document().dump();
  std::mt19937 random(3614);
  for (int round = 0; round < 150; ++round) {
    const std::string bytes = testing_support::damaged_copy(good, random);
    dtf::testing::write_file(catalog, bytes);
    const auto service = build();
    ASSERT_NO_THROW(restore(*service));
    const std::size_t n = service->outputs.coordinator.rows.size();
    EXPECT_TRUE(n == 0 || n == 2) << n;
    EXPECT_EQ(service->outputs.coordinator.records.size(), n);
  }
}

}  // namespace
}  // namespace dtf::gui::runtime

// The preparation list restored at start-up from a saved workspace session:
// a good file comes back whole with its selection and per-row state; any
// bad row leaves nothing restored, the file untouched and its overwrite off.
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/persistence/session_effect_state_document.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/startup/startup_restores_internal.h"
#include "runtime/startup/tests/startup_restore_test_support.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class PreparationSessionRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(homes.working_folder());
    source = (homes.root() / "art.png").string();
    dtf::testing::write_file(source, "png");
    session = homes.root() / "workspace_session.json";
  }

  std::shared_ptr<ProductQtRuntimeService> build() { return testing_support::build_restore_test_service(homes); }

  json file_row(const std::string& id, const std::string& kind = "file", const std::string& parent = "") const {
    return json{{"id", id},
                {"parent_id", parent},
                {"kind", kind},
                {"title", "art.png"},
                {"subtitle", source},
                {"thumbnail_path", source},
                {"page_index", 0},
                {"page_count", 1},
                {"quantity", 2},
                {"nest_mode", ""},
                {"expanded", false},
                {"edit_single_copy_active", false},
                {"job_override", nullptr},
                {"effects", encode_session_effect_state(ProductGuiSessionEffectState{})},
                {"active_effects", {{"ai", false}, {"background", true}, {"halftone", false}, {"knockout", false}}},
                {"ai_output_path", ""},
                {"crop_status", "none"}};
  }

  json nest_row(const std::string& id) const {
    json row = file_row(id, "nest");
    row["title"] = "";
    row["subtitle"] = "";
    row["thumbnail_path"] = "";
    return row;
  }

  json good_document() const {
    json rows = json::array({file_row("file:7"), nest_row("nest:3"), file_row("nestfile:3:file:12", "nest_file", "nest:3")});
    rows[0]["size_override_width_in"] = 4.0;
    rows[0]["size_override_height_in"] = 5.0;
    rows[0]["crop_status"] = "ready";
    rows[0]["processed_crop"] = {{"crop", {{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}},
                                 {"image_width_px", 10},
                                 {"image_height_px", 10}};
    return json{{"version", 2},
                {"next_id", 2},
                {"rows", rows},
                {"selected_preparation_ids", json::array({"file:7", 5, "file:99"})}};
  }

  testing::TempUserHomes homes;
  testing::ScriptedPlatformServices platform;
  std::string source;
  fs::path session;
};

TEST_F(PreparationSessionRestore, GoodSessionComesBackWithSelectionStoresAndCounter) {
  dtf::testing::write_file(session, good_document().dump());
  const auto service = build();
  restore_runtime_preparation_session_from(*service, session.string());

  const auto& rows = service->workspace.rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "nest:3");  // nests first
  EXPECT_EQ(rows[0].title, "Nest");
  EXPECT_FALSE(rows[0].nest_mode.empty());
  EXPECT_EQ(rows[2].id, "file:7");
  EXPECT_EQ(rows[2].size_text, "Loading...");
  EXPECT_GE(service->workspace.next_id, 13u);  // from "...:12"
  EXPECT_EQ(service->state.selection.preparation_ids, (std::set<std::string>{"file:7"}));
  const auto* size = service->workspace.overrides.size_override("file:7");
  ASSERT_NE(size, nullptr);
  EXPECT_DOUBLE_EQ(size->first, 4.0);
  EXPECT_TRUE(service->workspace.effect_activation.active(ProductGuiPreviewEffectKind::background_removal, "file:7"));
  EXPECT_EQ(service->workspace.crops.ready.count("file:7"), 1u);
  EXPECT_EQ(service->workspace.crops.crop("file:7")->width, 3u);
  EXPECT_TRUE(service->config.workspace_session_autosave_allowed);
  EXPECT_TRUE(service->config.startup_notices.empty());
  EXPECT_NE(service->state.recent_log_text().find("[INFO] Workspace session restored (3 item(s))."), std::string::npos);
}

TEST_F(PreparationSessionRestore, MissingSourceRowIsRetainedAsUnavailable) {
  json document = good_document();
  document["rows"][0]["thumbnail_path"] = (homes.root() / "gone.png").string();
  dtf::testing::write_file(session, document.dump());
  const auto service = build();
  restore_runtime_preparation_session_from(*service, session.string());
  ASSERT_EQ(service->workspace.rows.size(), 3u);
  EXPECT_EQ(service->workspace.rows[2].size_text, "Source unavailable");
  EXPECT_EQ(service->workspace.rows[2].subtitle, (homes.root() / "gone.png").string());
}

// One bad row among good ones: nothing restored, the file untouched, the
// overwrite blocked, and the operator told why.
TEST_F(PreparationSessionRestore, OneCorruptRowKeepsOriginalAndBlocksOverwrite) {
  struct Case {
    const char* name;
    void (*mutate)(json&);
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"negative quantity", [](json& d) { d["rows"][2]["quantity"] = -1; }, "Saved quantity is negative."},
      {"quantity over int32", [](json& d) { d["rows"][2]["quantity"] = 2147483648ll; }, "Session integer is out of range."},
      {"negative page", [](json& d) { d["rows"][2]["page_index"] = -1; }, "Session unsigned value is out of range."},
      {"missing title", [](json& d) { d["rows"][2].erase("title"); }, "title"},
      {"wrong type", [](json& d) { d["rows"][2]["expanded"] = "yes"; }, "Session flag must be boolean."},
      {"bad size", [](json& d) { d["rows"][2]["size_override_width_in"] = 0.0; d["rows"][2]["size_override_height_in"] = 3.0; },
       "Saved item size is invalid."},
      {"unknown kind", [](json& d) { d["rows"][2]["kind"] = "folder"; }, "Workspace row identity or source path is invalid."},
      {"duplicate id", [](json& d) { d["rows"][2]["id"] = "file:7"; }, "Workspace contains duplicate item identities."},
      {"orphan nest file", [](json& d) { d["rows"][2]["parent_id"] = "file:7"; },
       "Workspace nested item refers to an unavailable parent record."},
      {"five effects", [](json& d) { d["rows"][2]["active_effects"]["crop"] = true; }, "Invalid saved effect activation map."},
      {"string flag", [](json& d) { d["rows"][2]["active_effects"]["ai"] = "on"; }, "Invalid effect activation flag."},
      {"crop state", [](json& d) { d["rows"][2]["crop_status"] = "maybe"; }, "Unknown saved crop state."},
      {"ready without crop", [](json& d) { d["rows"][2]["crop_status"] = "ready"; }, "processed_crop"},
      {"managed without identity", [](json& d) { d["rows"][2]["source_lifecycle_managed"] = true; },
       "Managed workspace source identity is missing or invalid; source protection was not disabled."},
      {"string version", [](json& d) { d["version"] = "2"; }, "Workspace session version must be an integer."},
      {"version 3", [](json& d) { d["version"] = 3; }, "Unsupported or malformed workspace session schema."},
      {"rows object", [](json& d) { d["rows"] = json::object(); }, "Unsupported or malformed workspace session schema."},
      {"array root", [](json& d) { d = json::array({1}); }, "Unsupported or malformed workspace session schema."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json document = good_document();
    c.mutate(document);
    const std::string bytes = document.dump();
    dtf::testing::write_file(session, bytes);
    const auto service = build();
    restore_runtime_preparation_session_from(*service, session.string());
    EXPECT_TRUE(service->workspace.rows.empty());
    EXPECT_TRUE(service->workspace.overrides.entries().empty());
    EXPECT_TRUE(service->workspace.effect_states.empty());
    EXPECT_TRUE(service->workspace.crops.ready.empty());
    EXPECT_TRUE(service->workspace.effect_activation.rows(ProductGuiPreviewEffectKind::background_removal).empty());
    EXPECT_FALSE(service->config.workspace_session_autosave_allowed);
    ASSERT_EQ(service->config.startup_notices.size(), 1u);
    const StartupRestoreNotice& notice = service->config.startup_notices[0];
    EXPECT_EQ(notice.state, 1);
    EXPECT_EQ(notice.error.code, "product_gui_runtime.workspace_restore_failed");
    EXPECT_EQ(notice.error.message.rfind("Workspace session could not be restored completely. Original state retained; "
                                         "automatic overwrite disabled. ",
                                         0),
              0u);
    EXPECT_NE(notice.error.message.find(c.expected), std::string::npos) << notice.error.message;
    EXPECT_EQ(dtf::testing::read_file(session), bytes);
  }
}

TEST_F(PreparationSessionRestore, LegacySessionNeedsReviewAndTakesCopiesFromTitle) {
  json row = {{"id", "file:1"}, {"kind", "file"}, {"title", "shirt_x3.png"}, {"subtitle", source}, {"quantity", 0}};
  dtf::testing::write_file(session, json{{"rows", json::array({row})}}.dump());
  const auto service = build();
  service->config.settings.filename_copies.enabled = true;
  restore_runtime_preparation_session_from(*service, session.string());
  ASSERT_EQ(service->workspace.rows.size(), 1u);
  EXPECT_GE(service->workspace.rows[0].quantity, 1);
  EXPECT_FALSE(service->workspace.effect_states.at("file:1").restore_review_reason.empty());
  ASSERT_EQ(service->config.startup_notices.size(), 1u);
  EXPECT_EQ(service->config.startup_notices[0].state, 2);
  EXPECT_EQ(service->config.startup_notices[0].error.code, "product_gui_runtime.workspace_legacy_review");
  EXPECT_TRUE(service->config.workspace_session_autosave_allowed);
}

TEST_F(PreparationSessionRestore, AbsentEmptyAndUnreadableFiles) {
  {
    const auto service = build();
    restore_runtime_preparation_session_from(*service, session.string());
    EXPECT_TRUE(service->config.startup_notices.empty());
    EXPECT_TRUE(service->config.workspace_session_autosave_allowed);
  }
  {
    dtf::testing::write_file(session, json{{"version", 2}, {"rows", json::array()}, {"next_id", 40}}.dump());
    const auto service = build();
    restore_runtime_preparation_session_from(*service, session.string());
    EXPECT_TRUE(service->config.startup_notices.empty());
    EXPECT_GE(service->workspace.next_id, 40u);
    EXPECT_EQ(service->state.recent_log_text().find("Workspace session restored"), std::string::npos);
  }
  {
    dtf::testing::write_file(session, "{\"version\": 2, \"rows\": [");
    const auto service = build();
    restore_runtime_preparation_session_from(*service, session.string());
    EXPECT_FALSE(service->config.workspace_session_autosave_allowed);
    ASSERT_EQ(service->config.startup_notices.size(), 1u);
    EXPECT_EQ(service->config.startup_notices[0].error.message.rfind(
                  "Workspace session could not be read. Original state is preserved; automatic overwrite disabled. ", 0),
              0u);
  }
}

// Saved sessions are outside bytes: any mutation either restores every row
// or none, and never throws out of the restore.
TEST_F(PreparationSessionRestore, RobustnessAgainstMutatedSessionFiles) {
  const std::string good = good_document().dump();
  std::mt19937 random(36);
  for (int round = 0; round < 150; ++round) {
    const std::string bytes = testing_support::damaged_copy(good, random);
    dtf::testing::write_file(session, bytes);
    const auto service = build();
    ASSERT_NO_THROW(restore_runtime_preparation_session_from(*service, session.string()));
    const std::size_t n = service->workspace.rows.size();
    EXPECT_TRUE(n == 0 || n == 3) << n;
    if (n == 0) {
      EXPECT_TRUE(service->workspace.overrides.entries().empty());
    }
  }
}

}  // namespace
}  // namespace dtf::gui::runtime

// The workspace session document: what is written, what a restore accepts,
// and that one bad row refuses the whole document and protects the file.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "platform/files/json_file.h"
#include "runtime/persistence/session_document_writer.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class WorkspaceSession : public ::testing::Test {
 protected:
  void SetUp() override {
    service = create_product_runtime_service(RipSettings{}, JobSettings{});
    fs::create_directories(homes.root() / "art");
    source = (homes.root() / "art" / "logo.png").string();
    dtf::testing::write_file(source, "png");
  }

  static dtf::qtui::PreparationRow row(std::string id, std::string kind, std::string parent = {}) {
    dtf::qtui::PreparationRow r;
    r.id = std::move(id);
    r.kind = std::move(kind);
    r.parent_id = std::move(parent);
    r.title = r.id;
    return r;
  }

  // A saved session with one file row and a nest holding one file.
  Json saved() {
    auto& ws = service->workspace;
    dtf::qtui::PreparationRow file = row("file:3", "file");
    file.subtitle = source;
    file.quantity = 2;
    dtf::qtui::PreparationRow nest = row("nest:5", "nest");
    nest.nest_mode = "box";
    dtf::qtui::PreparationRow nested = row("nestfile:5:file:4", "nest_file", "nest:5");
    nested.subtitle = source;
    ws.rows = {nest, nested, file};
    ws.next_id = 7;
    ws.overrides.set_size_override("file:3", {2.5, 1.5});
    ws.overrides.set_size_override("nest:5", {0.0, 1.0});
    service->state.selection.preparation_ids = {"file:3"};
    EXPECT_TRUE(persist_runtime_preparation_session_state(*service));
    Json doc;
    EXPECT_TRUE(parse_json_file_bounded(path(), 1 << 26, doc, nullptr, nullptr));
    return doc;
  }

  std::string path() const { return runtime_preparation_session_state_path(*service); }

  void write(const Json& doc) { dtf::testing::write_file(path(), doc.dump(2)); }

  std::shared_ptr<ProductQtRuntimeService> restored() {
    // Constructing the service restores the saved session.
    return create_product_runtime_service(RipSettings{}, JobSettings{});
  }

  dtf::testing::TempUserHomes homes;
  std::shared_ptr<ProductQtRuntimeService> service;
  std::string source;
};

TEST_F(WorkspaceSession, WrittenAndReadBack) {
  const Json doc = saved();
  EXPECT_EQ(doc["version"], 2);
  EXPECT_EQ(doc["next_id"], 7);
  EXPECT_EQ(doc["selected_preparation_ids"], Json::array({"file:3"}));
  ASSERT_EQ(doc["rows"].size(), 3u);
  EXPECT_EQ(doc["rows"][2]["size_override_width_in"], 2.5);
  EXPECT_FALSE(doc["rows"][0].contains("size_override_width_in")) << "a zero width writes no size";
  EXPECT_EQ(doc["rows"][2]["crop_status"], "none");
  EXPECT_TRUE(doc["rows"][2]["job_override"].is_null());
  EXPECT_EQ(doc["rows"][2]["active_effects"].size(), 4u);

  auto back = restored();
  ASSERT_EQ(back->workspace.rows.size(), 3u);
  EXPECT_EQ(back->workspace.rows[2].quantity, 2);
  EXPECT_EQ(back->workspace.rows[0].subtitle, "box");
  EXPECT_EQ(back->workspace.next_id, 7u);
  EXPECT_EQ(back->state.selection.preparation_ids, (std::set<std::string>{"file:3"}));
  EXPECT_TRUE(back->config.workspace_session_autosave_allowed);
  ASSERT_NE(back->workspace.overrides.size_override("file:3"), nullptr);
  EXPECT_EQ(back->workspace.overrides.size_override("file:3")->first, 2.5);
}

TEST_F(WorkspaceSession, AnEmptyListIsStillADocument) {
  EXPECT_TRUE(persist_runtime_preparation_session_state(*service));
  Json doc;
  ASSERT_TRUE(parse_json_file_bounded(path(), 1 << 20, doc, nullptr, nullptr));
  EXPECT_TRUE(doc["rows"].is_array() && doc["rows"].empty());
  EXPECT_TRUE(doc["selected_preparation_ids"].is_array() && doc["selected_preparation_ids"].empty());
}

TEST_F(WorkspaceSession, OneBadRowRefusesTheWholeDocumentAndProtectsIt) {
  const Json good = saved();
  struct Case {
    const char* name;
    std::function<void(Json&)> spoil;
  };
  const Case cases[] = {
      {"version 3", [](Json& d) { d["version"] = 3; }},
      {"version as text", [](Json& d) { d["version"] = "2"; }},
      {"no rows", [](Json& d) { d.erase("rows"); }},
      {"missing crop status", [](Json& d) { d["rows"][2].erase("crop_status"); }},
      {"duplicate ids", [](Json& d) { d["rows"][1]["id"] = "file:3"; }},
      {"orphan nested file", [](Json& d) { d["rows"][1]["parent_id"] = "nest:9"; }},
      {"negative quantity", [](Json& d) { d["rows"][2]["quantity"] = -1; }},
      {"unknown crop state", [](Json& d) { d["rows"][2]["crop_status"] = "later"; }},
      {"half a size", [](Json& d) { d["rows"][2].erase("size_override_height_in"); }},
      {"not json", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    if (c.spoil) {
      Json bad = good;
      c.spoil(bad);
      text = bad.dump(2);
    } else {
      text = "{\"version\": 2, \"rows\": [";
    }
    dtf::testing::write_file(path(), text);
    auto back = restored();
    EXPECT_TRUE(back->workspace.rows.empty());
    EXPECT_FALSE(back->config.workspace_session_autosave_allowed);
    ASSERT_FALSE(back->config.startup_notices.empty());
    EXPECT_EQ(back->config.startup_notices.back().error.code, "product_gui_runtime.workspace_restore_failed");
    // Later saves leave the unread file alone.
    back->workspace.rows.push_back(row("file:1", "file"));
    EXPECT_FALSE(persist_runtime_preparation_session_state(*back));
    std::ifstream in(path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  }
}

TEST_F(WorkspaceSession, OlderDocumentsAndMissingSourcesAreKeptForReview) {
  Json doc = saved();
  doc.erase("version");  // a version-1 document
  doc["rows"][2].erase("crop_status");
  doc["rows"][2]["id"] = "file:41";
  doc["rows"][2]["quantity"] = 0;
  doc["next_id"] = 3;
  write(doc);
  fs::remove(source);
  auto back = restored();
  ASSERT_EQ(back->workspace.rows.size(), 3u);
  EXPECT_EQ(back->workspace.next_id, 42u) << "an id ending in :41 raises the counter";
  EXPECT_EQ(back->workspace.rows[2].quantity, 1);
  EXPECT_EQ(back->workspace.rows[2].size_text, "Source unavailable");
  EXPECT_FALSE(back->workspace.effect_states.at("file:41").restore_review_reason.empty());
  ASSERT_FALSE(back->config.startup_notices.empty());
  EXPECT_EQ(back->config.startup_notices.back().error.code, "product_gui_runtime.workspace_legacy_review");
}

TEST_F(WorkspaceSession, ADocumentOverTheCapIsNotWritten) {
  saved();
  dtf::qtui::PreparationRow huge = row("file:9", "file");
  huge.subtitle = std::string(kSessionDocumentMaxBytes, 'x');
  service->workspace.rows.push_back(huge);
  EXPECT_THROW(persist_runtime_preparation_session_state(*service), std::runtime_error);
  Json doc;
  ASSERT_TRUE(parse_json_file_bounded(path(), 1 << 26, doc, nullptr, nullptr));
  EXPECT_EQ(doc["rows"].size(), 3u) << "the previous session stays";
}

}  // namespace
}  // namespace dtf::gui::runtime

namespace dtf::gui::runtime {
namespace {

// Mutated documents: every restore either takes the whole document or
// refuses it and protects the file; none crashes or half-restores.
TEST_F(WorkspaceSession, RestoreRobustnessAgainstMutatedDocuments) {
  const std::string good = saved().dump(2);
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const char* const tokens[] = {"null", "-1", "1e308", "\"\"", "[]", "{}", "true", "4294967296", "\"\\u0000\""};
  for (int round = 0; round < 200; ++round) {
    std::string text = good;
    const int edits = 1 + static_cast<int>(next() % 3);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = next() % text.size();
      switch (next() % 4) {
        case 0: text[at] = static_cast<char>(next() & 0xFF); break;
        case 1: text.erase(at, 1 + next() % 16); break;
        case 2: text.insert(at, tokens[next() % std::size(tokens)]); break;
        default: text.resize(at); break;
      }
    }
    dtf::testing::write_file(path(), text);
    auto back = restored();
    if (back->config.workspace_session_autosave_allowed) {
      for (const auto& row : back->workspace.rows) {
        EXPECT_TRUE(row.kind == "file" || row.kind == "nest" || row.kind == "nest_file") << round;
        EXPECT_FALSE(row.id.empty()) << round;
      }
    } else {
      EXPECT_TRUE(back->workspace.rows.empty()) << round;
    }
  }
}

}  // namespace
}  // namespace dtf::gui::runtime

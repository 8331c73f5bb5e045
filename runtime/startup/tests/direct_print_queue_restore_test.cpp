// The Direct Print queue restored at start-up: stopped, re-bound to the
// restored ready outputs, bad items rejected one by one, and saved ids and
// paths kept inside the queue's own storage.
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/outputs/output_paths.h"
#include "runtime/outputs/retained_outputs.h"
#include "runtime/startup/startup_restores_internal.h"
#include "runtime/startup/tests/startup_restore_test_support.h"
#include "testing/runtime/scripted_platform_services.h"

namespace dtf::gui::runtime {
namespace {

using nlohmann::json;
using dtf::qtui::QueueRowStateKind;
namespace fs = std::filesystem;

class DirectPrintQueueRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(homes.working_folder());
    ready_file = (homes.root() / "sheet.prn").string();
    dtf::testing::write_file(ready_file, "prn");
    queue_file = homes.root() / "direct_print_queue.json";
  }

  std::shared_ptr<ProductQtRuntimeService> build() {
    auto service = testing_support::build_restore_test_service(homes);
    ProductGuiQueueRowState row;
    row.id = "ready:4";
    RuntimeRipOutputRecord record;
    record.output_paths = {ready_file};
    record.preview_sheets.resize(1);
    record.preview_sheets[0].id = "sheet-1";
    service->outputs.coordinator.append_output(row, record);
    return service;
  }

  static json print_job(const std::string& id, std::uint64_t order, const std::string& path) {
    return json{{"kind", "print"}, {"id", id}, {"source_output_id", "ready:4"}, {"title", id}, {"output_path", path},
                {"order_index", order}, {"state_code", "queued"}};
  }

  json good_document() const {
    json nozzle = {{"kind", "nozzle_check"}, {"id", "n"},          {"order_index", 3},
                   {"state_code", "running"}, {"feed_distance_m", 0.04}, {"feed_speed_m_per_hour", 20.0}};
    json feed = {{"kind", "media_feed"}, {"id", "f"}, {"order_index", 2}, {"state_code", "completed"},
                 {"feed_distance_m", 0.5}, {"feed_speed_m_per_hour", 20.0}};
    json gone = print_job("g", 4, (homes.root() / "gone.prn").string());
    gone["source_output_id"] = "ready:missing";
    return json{{"version", 3},
                {"next_item_id", 7},
                {"items", {print_job("b", 5, ready_file), print_job("a", 1, ready_file), nozzle, feed, gone}},
                {"selected_ids", {"b", "a", "b", "x"}}};
  }

  testing::TempUserHomes homes;
  testing::ScriptedPlatformServices platform;
  std::string ready_file;
  fs::path queue_file;
};

TEST_F(DirectPrintQueueRestore, QueueComesBackStoppedAndRebound) {
  dtf::testing::write_file(queue_file, good_document().dump());
  const auto service = build();
  restore_direct_print_queue_from(*service, queue_file.string());
  const auto& items = service->direct_print.items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].id, "a");  // by order index
  EXPECT_EQ(items[1].id, "f");
  EXPECT_EQ(items[2].id, "n");
  EXPECT_EQ(items[2].state, QueueRowStateKind::queued);
  EXPECT_DOUBLE_EQ(items[2].feed_distance_m, 0.03);
  EXPECT_EQ(items[4].id, "b");
  EXPECT_EQ(items[4].state_text, "Waiting");
  EXPECT_EQ(items[4].detail, "Waiting in Direct Print queue.");
  ASSERT_EQ(items[4].preview_sheets.size(), 1u);
  EXPECT_EQ(items[4].preview_sheets[0].id, "sheet-1");
  EXPECT_TRUE(fs::is_regular_file(items[4].retained_output_path));  // linked into the queue's storage
  EXPECT_EQ(items[3].id, "g");
  EXPECT_EQ(items[3].state, QueueRowStateKind::failed);
  EXPECT_EQ(items[3].detail, "The queued ready file is no longer available; transmission was not started.");
  EXPECT_EQ(service->direct_print.selected_ids, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(service->direct_print.selected_id, "b");
  EXPECT_GE(service->direct_print.next_item_id, 7u);
  EXPECT_GE(service->direct_print.next_order, 6u);
  EXPECT_TRUE(service->direct_print.queue_autosave_allowed);
  EXPECT_NE(service->state.recent_log_text().find("[INFO] Restored 5 Direct Print queue job(s); printing remains stopped."),
            std::string::npos);
  for (const auto& item : items) {
    if (!item.retained_output_path.empty()) dtf::gui::release_retained_direct_print_output(item.retained_output_path);
  }
}

// One bad item is rejected alone; the rest of the queue comes back.
TEST_F(DirectPrintQueueRestore, BadItemsAreRejectedOneByOne) {
  json document = good_document();
  json& items = document["items"];
  json wrong_type = print_job("w", 9, ready_file);
  wrong_type["passes_total"] = "many";
  items.push_back(wrong_type);
  items.push_back(print_job("../../escape", 10, ready_file));
  items.push_back(print_job("dir/name", 11, ready_file));
  json waiting = print_job("s", 12, ready_file);
  waiting["state_code"] = "waiting";
  items.push_back(waiting);
  json nozzle = {{"kind", "nozzle_check"}, {"id", "n2"}, {"order_index", 13}, {"state_code", "queued"},
                 {"feed_distance_m", 0.05}, {"feed_speed_m_per_hour", 20.0}};
  items.push_back(nozzle);
  json region = print_job("r", 14, ready_file);
  region["region_top_fraction"] = 0.5;
  region["region_bottom_fraction"] = 0.5;
  items.push_back(region);
  items.push_back(print_job("a", 15, ready_file));  // duplicate
  items.push_back(json{{"kind", "poster"}, {"id", "k"}, {"order_index", 16}, {"state_code", "queued"}});
  items.push_back(print_job("z", 0, ready_file));
  items.push_back(42);
  dtf::testing::write_file(queue_file, document.dump());

  const auto service = build();
  restore_direct_print_queue_from(*service, queue_file.string());
  EXPECT_EQ(service->direct_print.items.size(), 5u);
  EXPECT_TRUE(service->direct_print.queue_autosave_allowed);
  EXPECT_NE(service->state.recent_log_text().find("[WARN] Rejected 10 invalid persisted Direct Print queue item(s)."),
            std::string::npos);
  EXPECT_FALSE(fs::exists(homes.root() / "escape"));
  // Only the restored print jobs hold links: none was left behind by a rejected item.
  std::size_t links = 0;
  for (const fs::path& root : {dtf::gui::direct_print_queue_retained_root({}),
                               dtf::gui::direct_print_queue_retained_root(ready_rip_output_catalog_dir())}) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_regular_file()) ++links;
    }
  }
  EXPECT_EQ(links, 2u);
  for (const auto& item : service->direct_print.items) {
    if (!item.retained_output_path.empty()) dtf::gui::release_retained_direct_print_output(item.retained_output_path);
  }
}

TEST_F(DirectPrintQueueRestore, RetainedPathOutsideTheQueueStorageIsNotTrusted) {
  const std::string outside = (homes.root() / "outside.prn").string();
  dtf::testing::write_file(outside, "not ours");
  json job = print_job("o", 1, (homes.root() / "gone.prn").string());
  job["retained_output_path"] = outside;
  json job_done = print_job("d", 2, (homes.root() / "gone.prn").string());
  job_done["state_code"] = "completed";
  job_done["retained_output_path"] = outside;
  dtf::testing::write_file(queue_file, json{{"version", 3}, {"items", {job, job_done}}}.dump());
  const auto service = build();
  restore_direct_print_queue_from(*service, queue_file.string());
  ASSERT_EQ(service->direct_print.items.size(), 2u);
  EXPECT_EQ(service->direct_print.items[0].state, QueueRowStateKind::failed);
  EXPECT_TRUE(service->direct_print.items[0].retained_output_path.empty());
  EXPECT_TRUE(fs::exists(outside));  // never released or removed
}

TEST_F(DirectPrintQueueRestore, UnusableFilesAreKeptAndNotOverwritten) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"version 4", json{{"version", 4}, {"items", json::array()}}.dump(), "unsupported state format."},
      {"no version", json{{"items", json::array()}}.dump(), "unsupported state format."},
      {"items object", json{{"version", 3}, {"items", json::object()}}.dump(), "invalid item list."},
      {"bad counter", json{{"version", 3}, {"items", json::array()}, {"next_order", "x"}}.dump(), "type must be number"},
      {"not json", "{\"version\": 3,", "[WARN] Direct Print queue was not restored: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dtf::testing::write_file(queue_file, c.bytes);
    const auto service = build();
    restore_direct_print_queue_from(*service, queue_file.string());
    EXPECT_TRUE(service->direct_print.items.empty());
    EXPECT_FALSE(service->direct_print.queue_autosave_allowed);
    EXPECT_NE(service->state.recent_log_text().find(c.log), std::string::npos) << service->state.recent_log_text();
    EXPECT_EQ(dtf::testing::read_file(queue_file), c.bytes);
  }
  const auto service = build();
  restore_direct_print_queue_from(*service, (homes.root() / "absent.json").string());
  EXPECT_TRUE(service->direct_print.queue_autosave_allowed);
}

TEST_F(DirectPrintQueueRestore, RobustnessAgainstMutatedQueueFiles) {
  const std::string good = good_document().dump();
  std::mt19937 random(3610);
  for (int round = 0; round < 150; ++round) {
    dtf::testing::write_file(queue_file, testing_support::damaged_copy(good, random));
    const auto service = build();
    ASSERT_NO_THROW(restore_direct_print_queue_from(*service, queue_file.string()));
    EXPECT_LE(service->direct_print.items.size(), 5u);
    for (const auto& item : service->direct_print.items) {
      if (!item.retained_output_path.empty()) dtf::gui::release_retained_direct_print_output(item.retained_output_path);
    }
  }
}

}  // namespace
}  // namespace dtf::gui::runtime

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "runtime/rip/rip_failure_context.h"

namespace dtf::gui::runtime {
namespace {

using Json = nlohmann::json;

// A job and the input that borrows from it.
struct FailedJob {
  FailedJob() {
    input.job_settings = &job;
    input.sheets = &sheets;
    input.original_white_sources = &white_sources;
  }
  Json document() const { return Json::parse(rip_failure_diagnostic_context(input)); }

  JobSettings job;
  std::vector<Sheet> sheets;
  std::vector<ImageSourceRef> white_sources;
  RipFailureDiagnosticInput input;
};

PlacedItem item_at(float x, const std::string& path) {
  PlacedItem item;
  item.source_path = path;
  item.x_in = x;
  item.y_in = 1.5f;
  item.width_in = 2.0f;
  item.height_in = 3.0f;
  item.rotated = true;
  item.rotation_degrees = 90.0;
  item.page_index = 2;
  return item;
}

TEST(RipFailureContext, EmptyJobHasEmptyListsAndTheBareMemoryStatus) {
  FailedJob failed;
  failed.job.output_channel_map.clear();
  const Json doc = failed.document();
  EXPECT_EQ(doc["schema"], "zuvra.rip.failure_context.v1");
  EXPECT_EQ(doc["sources"], Json::array());
  EXPECT_EQ(doc["placements"], Json::array());
  EXPECT_EQ(doc["source_references"], 0);
  EXPECT_EQ(doc["omitted_source_references"], 0);
  EXPECT_EQ(doc["omitted_placements"], 0);
  EXPECT_EQ(doc["output_channel_map"], Json::array());
  EXPECT_EQ(doc["failure_memory"],
            (Json{{"status", "not_attempted"}, {"observation_time", "after_failure"}, {"reservation", false}}));
  EXPECT_FALSE(doc.contains("failing_allocation"));
  EXPECT_FALSE(doc.contains("memory_budget"));
  EXPECT_FALSE(doc.contains("memory_plan_request"));
  EXPECT_EQ(doc["artwork_uploaded"], false);
  EXPECT_EQ(doc["source_identity_available"], false);
  EXPECT_EQ(doc["source_files_read"], false);
  EXPECT_EQ(doc["progress_percent"], -1);
  EXPECT_EQ(doc["input_mode"], "sheet");
  EXPECT_EQ(doc["output_mode"], "print_file");
}

TEST(RipFailureContext, LargeJobsAreCappedAndCountedWithoutPaths) {
  FailedJob failed;
  failed.white_sources = {{"/secret/a.pdf", 0}, {"/secret/a.pdf", 1}, {"/secret/b.PDF", 0}};
  Sheet first;
  Sheet second;
  for (int i = 0; i < 12; ++i) first.items.push_back(item_at(static_cast<float>(i), "/secret/art.JPG"));
  for (int i = 0; i < 8; ++i) second.items.push_back(item_at(static_cast<float>(i), "/secret/art.tiff"));
  failed.sheets = {first, second};
  failed.job.output_channel_map.assign(40, OutputChannelAssignment::W);
  const std::string text = rip_failure_diagnostic_context(failed.input);
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  EXPECT_EQ(text.find("art"), text.find("artwork_uploaded")) << "no file name may appear";
  const Json doc = Json::parse(text);
  ASSERT_EQ(doc["sources"].size(), 8u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(doc["sources"][i]["role"], "original_white");
  EXPECT_EQ(doc["sources"][1], (Json{{"format", "pdf"}, {"page_index", 1}, {"role", "original_white"}}));
  EXPECT_EQ(doc["sources"][3], (Json{{"format", "jpeg"}, {"page_index", 2}, {"role", "pipeline"}}));
  EXPECT_EQ(doc["source_references"], 23);
  EXPECT_EQ(doc["omitted_source_references"], 15);
  ASSERT_EQ(doc["placements"].size(), 16u);
  EXPECT_EQ(doc["omitted_placements"], 4);
  EXPECT_EQ(doc["placements"][12]["sheet_index"], 1);
  EXPECT_EQ(doc["placements"][0], (Json{{"sheet_index", 0},
                                        {"page_index", 2},
                                        {"x_in", 0.0},
                                        {"y_in", 1.5},
                                        {"width_in", 2.0},
                                        {"height_in", 3.0},
                                        {"rotated", true},
                                        {"rotation_degrees", 90.0}}));
  EXPECT_EQ(doc["output_channel_map"].size(), 32u);
  EXPECT_EQ(doc["omitted_channels"], 8);
  EXPECT_EQ(doc["sheet_count"], 2);
}

TEST(RipFailureContext, SingleImageCountsItsSourceOnce) {
  FailedJob failed;
  const std::string path = "/in/photo.png";
  failed.input.single_image = true;
  failed.input.single_source_path = &path;
  failed.input.tcp_output = true;
  failed.input.direct_spool = true;
  const Json doc = failed.document();
  EXPECT_EQ(doc["input_mode"], "single");
  EXPECT_EQ(doc["output_mode"], "tcp");
  EXPECT_EQ(doc["sources"], (Json::array({{{"format", "png"}, {"page_index", 0}, {"role", "pipeline"}}})));
}

TEST(RipFailureContext, AllocationMembersOnlyAsTheirConditionsHold) {
  FailedJob failed;
  RipAllocationContext context;
  context.stage = "strip";
  context.source_width_px = 100;
  context.source_height_px = 50;
  failed.input.failing_allocation = &context;
  Json allocation = failed.document()["failing_allocation"];
  EXPECT_EQ(allocation, (Json{{"stage", "strip"}, {"source_width_px", 100}, {"source_height_px", 50}}));

  context.sheet_count = 3;
  context.sheet_number = 2;
  context.canvas_width_px = 7;
  context.canvas_height_px = 8;
  context.device_width_px = 9;
  context.device_height_px = 10;
  context.buffer = "colour";
  context.requested_buffer_bytes = 1234;
  allocation = failed.document()["failing_allocation"];
  EXPECT_EQ(allocation["sheet_number"], 2);
  EXPECT_EQ(allocation["device_height_px"], 10);
  EXPECT_EQ(allocation["buffer"], "colour");
  EXPECT_EQ(allocation["requested_buffer_bytes"], 1234);
}

TEST(RipFailureContext, MemoryPlanMembersNeedBothObservationAndRequest) {
  FailedJob failed;
  RipWorkingMemoryObservation observation;
  observation.budget_bytes = 42;
  StreamRipMemoryPlanRequest request;
  request.channels = 5;
  request.overlap_strips = true;
  RipMemoryPlanRefusal refusal{9000, StreamRipMemorySheetIdentity{3, 17}};
  failed.input.working_memory = &observation;
  EXPECT_FALSE(failed.document().contains("memory_budget"));
  failed.input.working_memory = nullptr;
  failed.input.memory_plan_request = &request;
  EXPECT_FALSE(failed.document().contains("memory_plan_request"));

  failed.input.working_memory = &observation;
  failed.input.memory_plan_refusal = &refusal;
  const Json doc = failed.document();
  EXPECT_EQ(doc["memory_budget"]["schema"], "zuvra.rip.memory_budget.v1");
  EXPECT_EQ(doc["memory_budget"]["budget_bytes"], 42);
  EXPECT_EQ(doc["memory_plan_request"]["channel_count"], 5);
  EXPECT_EQ(doc["memory_plan_request"]["overlap_strips"], true);
  EXPECT_EQ(doc["memory_plan_request"]["minimum_required_bytes"], 9000);
  EXPECT_EQ(doc["memory_plan_request"]["failing_sheet_index"], 3);
  EXPECT_EQ(doc["memory_plan_request"]["failing_sheet_items"], 17);
}

TEST(RipFailureContext, FailureMemoryTakesTheSnapshotMembers) {
  FailedJob failed;
  SystemMemorySnapshot snapshot;
  snapshot.physical_total_bytes = 1ull << 34;
  snapshot.observation_source = "linux_proc_meminfo_status";
  failed.input.failure_memory = &snapshot;
  failed.input.memory_status = "observed";
  const Json memory = failed.document()["failure_memory"];
  EXPECT_EQ(memory.size(), 19u);
  EXPECT_EQ(memory["status"], "observed");
  EXPECT_EQ(memory["physical_total_bytes"], 1ull << 34);
  EXPECT_EQ(memory["observation_source"], "linux_proc_meminfo_status");
}

// Members are written in key order, compactly.
TEST(RipFailureContext, SerialisedInKeyOrder) {
  FailedJob failed;
  const std::string text = rip_failure_diagnostic_context(failed.input);
  EXPECT_EQ(text.rfind("{\"allocation_request_bytes_observed\":false,", 0), 0u) << text;
  EXPECT_NE(text.find("\"progress_percent\":-1,\"schema\":\"zuvra.rip.failure_context.v1\",\"sheet_count\":"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.substr(text.rfind(",\"") + 2, 7), "y_dpi\":") << text;
  EXPECT_EQ(text.find(' '), std::string::npos);
}

TEST(RipFailureContext, UnserialisableInputGivesTheFallbackDocument) {
  FailedJob failed;
  failed.input.worker_phase = "\xff\xfe";
  EXPECT_EQ(rip_failure_diagnostic_context(failed.input),
            "{\"schema\":\"zuvra.rip.failure_context.v1\",\"unavailable\":true}");
}

TEST(RipFailureContext, SourceFormatsByExtensionInAnyCase) {
  const struct {
    const char* path;
    const char* format;
  } rows[] = {{"a.pdf", "pdf"},   {"a.PNG", "png"},       {"a.TIF", "tiff"},  {"a.Tiff", "tiff"},
              {"a.JPG", "jpeg"},  {"a.jpeg", "jpeg"},     {"a.psd", "photoshop"}, {"a.PSB", "photoshop"},
              {"a.webp", "other"}, {"noextension", "other"}, {"", "other"}};
  for (const auto& row : rows) EXPECT_STREQ(diagnostic_source_format(row.path), row.format) << row.path;
}

}  // namespace
}  // namespace dtf::gui::runtime

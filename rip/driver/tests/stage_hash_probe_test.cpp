#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/foundation/fnv1a.h"
#include "imaging/formats/png/png_io.h"
#include "rip/driver/stage_hash_probe.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(StageHashProbe, EscapingAndHexDigits) {
  EXPECT_EQ(json_escape("a\"b\\c\td\x01\n\x7f\xc3\xa9"), "a\\\"b\\\\c\\td\\u0001\\n\x7f\xc3\xa9");
  EXPECT_EQ(hex64(255), "00000000000000ff");
  EXPECT_EQ(hex64(kFnvOffsetBasis64), "14650fb0739d0383");
}

TEST(StageHashProbe, ChannelsHashAsIfConcatenated) {
  StageHashAccumulator split("s", 2, 2);
  StageHashAccumulator whole("s", 2, 2);
  const std::uint8_t bytes[] = {0, 3, 0, 7};
  split.update(1, bytes, 2);
  split.update(1, bytes + 2, 2);
  split.update(5, bytes, 4);  // beyond the five recorded channels
  split.update(2, bytes, 0);
  whole.update(1, bytes, 4);
  EXPECT_EQ(split.channel_hashes, whole.channel_hashes);
  EXPECT_EQ(split.channel_bytes[1], 4u);
  EXPECT_EQ(split.channel_nonzero_bytes[1], 2u);
  EXPECT_EQ(split.channel_hashes[0], kFnvOffsetBasis64);
  EXPECT_EQ(split.channel_hashes[1], fnv1a64(std::string_view("\0\3\0\7", 4)));
}

TEST(StageHashProbe, DocumentRecordsSourcesStagesAndTheFile) {
  TempDir dir;
  const std::string png = (dir / "art.png").string();
  ASSERT_TRUE(write_png_wic(png, 2, 1, 300.0f, {10, 20, 30, 255, 0, 0, 0, 0}));
  const std::string print_file = (dir / "out.prt").string();
  testing::write_file(print_file, "print");

  JobSettings job;
  StageHashRunFacts facts;
  facts.output_path = print_file;
  facts.mode = PrintMode{"720x1800_6pass", "720x1800 6PASS", 720, 1800, 6, 2};
  facts.src_dpi = 300;
  facts.source_width = 4;
  facts.source_height = 2;
  facts.device_width = 10;
  facts.device_height = 12;
  facts.output_channels = 5;
  StageHashProbe probe;
  const std::string json_path = (dir / "deep" / "er" / "hashes.json").string();
  probe.set_up(json_path, job, facts);
  Sheet sheet;
  PlacedItem item;
  item.source_path = png;
  sheet.items = {item, item};  // one record
  item.source_path = (dir / "missing.png").string();
  sheet.items.push_back(item);
  probe.add_source_records(sheet);
  ASSERT_EQ(probe.sources.size(), 2u);
  const std::uint8_t plane[] = {1, 0};
  probe.canvas.update(0, plane, 2);
  probe.write_document(print_file);

  const std::string text = testing::read_file(json_path);
  EXPECT_EQ(text.rfind("{\n  \"schema_version\":1,\n  \"hash_algorithm\":\"fnv1a64\",\n  \"runtime_contract\":{\n"
                       "    \"color_resampling_linear_light\":\"false\",\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("    \"y_dpi\":1800\n  },\n  \"sources\":[\n    {\n      \"source_file_path\":"), std::string::npos);
  EXPECT_NE(text.find("\"channel_order\":\"RGBA8\""), std::string::npos);
  EXPECT_NE(text.find("\"decoded_input_bitmap_error\":"), std::string::npos);
  EXPECT_NE(text.find("\n  \"final_prt_bytes\":{\n    \"path\":"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 7), "\n  }\n}\n");

  const nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc["runtime_contract"]["pipeline_path"], "streaming");
  EXPECT_EQ(doc["runtime_contract"]["white_choke_algorithm"], "hybrid");
  EXPECT_EQ(doc["runtime_contract"]["output_channels"], 5);
  const auto& decoded = doc["sources"][0]["decoded_input_bitmap"];
  EXPECT_EQ(decoded["width"], 2);
  EXPECT_EQ(decoded["bytes"], 8);
  EXPECT_EQ(decoded["channel_nonzero_bytes"], nlohmann::json::array({1, 1, 1, 1}));
  EXPECT_EQ(doc["sources"][0]["loaded_image_white_coverage"]["bytes"], 2);
  EXPECT_EQ(doc["stages"][0]["name"], "layout_gangsheet_canvas_cmykw_after_white_underbase");
  EXPECT_EQ(doc["stages"][0]["channel_nonzero_bytes"][0], 1);
  EXPECT_EQ(doc["stages"][1]["height"], 12);
  EXPECT_EQ(doc["final_prt_bytes"]["hash"], hex64(fnv1a64("print")));
  EXPECT_EQ(doc["final_prt_bytes"]["bytes"], 5);
}

TEST(StageHashProbe, UnwritableDocumentOnlyWarns) {
  TempDir dir;
  testing::write_file(dir / "file", "x");
  StageHashProbe probe;
  probe.set_up((dir / "file" / "sub.json").string(), JobSettings{}, StageHashRunFacts{});
  testing::LogCapture log;
  EXPECT_NO_THROW(probe.write_document((dir / "absent.prt").string()));
  EXPECT_TRUE(log.has("StreamRip: cannot write stage hash JSON: "));
}

}  // namespace
}  // namespace dtf

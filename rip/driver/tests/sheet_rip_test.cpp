#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "imaging/formats/png/png_io.h"
#include "imaging/sources/image_meta_probe.h"
#include "platform/decode/image_decode_limit.h"
#include "rip/driver/memory_budget_pool.h"
#include "rip/driver/rip_hardware_profile.h"
#include "rip/driver/sheet_memory_plan.h"
#include "rip/driver/sheet_pipeline.h"
#include "rip/driver/stream_memory_plan.h"
#include "rip/driver/stream_rip.h"
#include "rip/driver/tests/driver_test_support.h"
#include "testing/fixtures/huge_claim_fixtures.h"
#include "testing/rip/sheet_rip_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::ScopedEnv;
using testing::TempDir;
using testing::text_of_thrown;

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Logos of 0.5 in at 300 dpi (150 px) in a folder of their own, and an
// output folder that holds nothing else.
class SheetRip : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageMetaProbe::clear_cache();
    job_ = testing::fast_job();
    job_.sheet_placement_mode = SheetPlacementMode::AlignRight;  // content starts at the left edge
    settings_ = testing::quiet_settings();
  }

  std::string logo(const std::string& name, std::uint32_t seed = 1) {
    const std::string path = (art_.path() / name).string();
    if (!fs::exists(path)) testing::write_logo_png(path, 150, 150, 300.0f, seed);
    return path;
  }

  // Distinct logos in a row, 0.6 in apart.
  Sheet row_of_logos(int count, float y = 0.0f) {
    Sheet sheet;
    for (int i = 0; i < count; ++i) {
      sheet.items.push_back(
          testing::placed(logo("logo" + std::to_string(i) + ".png", i + 1), 0.6f * i, y, 0.5f, 0.5f));
    }
    sheet.used_length = y + 0.5f;
    return sheet;
  }

  StreamRipConfig config(float sheet_width_in, std::uint32_t strip_rows) const {
    StreamRipConfig c = make_default_stream_rip_config(job_);
    c.src_dpi = 300;
    c.sheet_width_in = sheet_width_in;
    c.strip_h_px = strip_rows;
    c.repeated_artwork_reuse = false;
    return c;
  }

  std::string rip(const Sheet& sheet, const StreamRipConfig& c, const std::string& name) {
    const std::string path = (out_.path() / name).string();
    StreamRip stream(c);
    stream.rip_nesting(sheet, path, stream.config, settings_);
    return path;
  }

  // One reuse-enabled run with profiling on; its JSON profile record.
  nlohmann::json profiled_reuse_run(const Sheet& sheet, float width, const std::string& name) {
    const std::string jsonl = (out_.path() / (name + ".jsonl")).string();
    StreamRipConfig reuse = config(width, 128);
    reuse.repeated_artwork_reuse = true;
    ScopedEnv profile("KELMORIN_PROFILE", "1");
    ScopedEnv lines("KELMORIN_PROFILE_JSONL", jsonl.c_str());
    rip(sheet, reuse, name);
    return nlohmann::json::parse(testing::read_file(jsonl));
  }

  TempDir art_;
  TempDir out_;
  JobSettings job_;
  RipSettings settings_;
};

TEST_F(SheetRip, TwoSheetJobWritesOnePrintFilePerSheet) {
  std::vector<Sheet> sheets = {row_of_logos(2), row_of_logos(1, 0.3f)};
  std::vector<ProgressInfo> reports;
  PipelineCallbacks callbacks;
  std::vector<std::string> lines;
  callbacks.log = [&](const std::string& line) { lines.push_back(line); };
  callbacks.progress = [&](const ProgressInfo& p) { reports.push_back(p); };
  const std::vector<std::string> outputs = run_sheet_pipeline(sheets, (out_.path() / "Run.PRT").string(), settings_,
                                                              IccSettings{}, callbacks, &job_, 1.2f, "", true);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(fs::path(outputs[0]).filename(), "Run_S1.prt");
  EXPECT_EQ(fs::path(outputs[1]).filename(), "Run_S2.prt");
  EXPECT_EQ(folder_entries(out_.path()), (std::vector<std::string>{"Run_S1.prt", "Run_S2.prt"}));
  EXPECT_EQ(lines.at(0), "Output: " + outputs[0]);
  for (const std::string& path : outputs) {
    const PrintFileInspection file = inspect_print_file(path);
    EXPECT_TRUE(file.header_valid && file.body_matches) << file.error;
    EXPECT_EQ(file.width, 864u);   // 1.2 in at 720 dpi
    EXPECT_EQ(file.height, 300u);  // 150 source rows at 600 dpi
  }
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().percent, 100.0f);
  EXPECT_EQ(reports.back().message.rfind("Sheet ", 0), 0u);
}

TEST_F(SheetRip, StripHeightAndThreadingNeverChangeTheFile) {
  // Three logos over three rows so strips cut through artwork and halos.
  Sheet sheet = row_of_logos(3);
  for (PlacedItem& item : sheet.items) item.y_in += 0.13f * static_cast<float>(&item - sheet.items.data());
  sheet.used_length = 0.9f;
  const std::string reference = testing::file_bytes(rip(sheet, config(1.7f, 1024), "tall.prt"));
  ASSERT_FALSE(reference.empty());

  const std::string small = rip(sheet, config(1.7f, 64), "small.prt");
  EXPECT_TRUE(testing::file_bytes(small) == reference);
  StreamRipConfig sequential = config(1.7f, 64);
  sequential.overlap_depth = 1;
  sequential.parallel_channels = false;
  EXPECT_TRUE(testing::file_bytes(rip(sheet, sequential, "sequential.prt")) == reference);
  {
    ScopedRipLivePrintResourceReservation live_print;
    EXPECT_TRUE(testing::file_bytes(rip(sheet, config(1.7f, 48), "live.prt")) == reference);
  }
  {
    // The stage-hash probe composes bottom-up; the file is the same.
    ScopedEnv probe("KELMORIN_STAGE_HASH_JSON", (out_.path() / "hashes.json").c_str());
    EXPECT_TRUE(testing::file_bytes(rip(sheet, config(1.7f, 64), "probed.prt")) == reference);
    const nlohmann::json doc = nlohmann::json::parse(testing::read_file(out_.path() / "hashes.json"));
    EXPECT_EQ(doc["sources"].size(), 3u);
    EXPECT_EQ(doc["stages"][1]["height"], 540);
  }
  const PrintFileInspection file = inspect_print_file(small);
  EXPECT_EQ(file.height, 540u);  // the row count is the device height
}

TEST_F(SheetRip, RepeatedLogoIsScreenedOnceAndCopiedToEveryPosition) {
  Sheet sheet;
  const std::string path = logo("repeat.png");
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 5; ++col) sheet.items.push_back(testing::placed(path, 0.6f * col, 0.6f * row, 0.5f, 0.5f));
  }
  sheet.used_length = 2.3f;
  const std::string jsonl = (out_.path() / "profile.jsonl").string();
  StreamRipConfig reuse = config(2.9f, 256);
  reuse.repeated_artwork_reuse = true;
  std::string locked;
  {
    ScopedEnv profile("KELMORIN_PROFILE", "on");
    ScopedEnv lines("KELMORIN_PROFILE_JSONL", jsonl.c_str());
    locked = rip(sheet, reuse, "locked.prt");
  }
  const nlohmann::json record = nlohmann::json::parse(testing::read_file(jsonl));
  EXPECT_EQ(record["rip_pipeline"], "PrintLockedHybridReuse");
  EXPECT_EQ(record["final_dropmap_reused_placements"], 19);
  EXPECT_EQ(record["final_dropmap_canonical_group_builds"], 1);
  EXPECT_EQ(record["final_dropmap_decision_reason"], "automatic_repeat_work_dominates");

  // Every copy's dots equal the first copy's, relative to its origin: 150
  // source px are 360 x 300 device px, and the copies sit 432 x 360 apart.
  const testing::DecodedPrintFile decoded = testing::decode_print_file(locked);
  std::uint64_t inked = 0;
  for (const DropMap& slot : decoded.slots) {
    for (int row = 0; row < 4; ++row) {
      for (int col = 0; col < 5; ++col) {
        for (std::uint32_t y = 0; y < 300; ++y) {
          const std::uint8_t* first = slot.row(y);
          const std::uint8_t* copy = slot.row(360 * row + y) + 432 * col;
          ASSERT_EQ(std::memcmp(first, copy, 360), 0) << "copy " << row << "," << col << " row " << y;
          if (row == 0 && col == 0) {
            for (std::uint32_t x = 0; x < 360; ++x) inked += first[x] != 0;
          }
        }
      }
    }
  }
  EXPECT_GT(inked, 1000u);

  // Through the streaming road the file has the same header and size, and
  // ink only where the copies are.
  const std::string streamed = testing::file_bytes(rip(sheet, config(2.9f, 256), "streamed.prt"));
  const std::string reused = testing::file_bytes(locked);
  ASSERT_EQ(streamed.size(), reused.size());
  EXPECT_EQ(streamed.substr(0, decoded.header.header_size), reused.substr(0, decoded.header.header_size));
  const testing::DecodedPrintFile other = testing::decode_print_file((out_.path() / "streamed.prt").string());
  for (const testing::DecodedPrintFile* file : {&decoded, &other}) {
    for (const DropMap& slot : file->slots) {
      for (std::uint32_t y = 0; y < slot.height; ++y) {
        for (std::uint32_t x = 0; x < slot.width; ++x) {
          const bool in_copy = x % 432 < 360 && y % 360 < 300 && x / 432 < 5;
          if (!in_copy) {
            ASSERT_EQ(slot.row(y)[x], 0) << x << "," << y;
          }
        }
      }
    }
  }
}

TEST_F(SheetRip, CancelLeavesNothingBehind) {
  Sheet sheet = row_of_logos(2);
  StreamRip stream(config(1.2f, 16));
  int strips = 0;
  stream.progress = [&](const ProgressInfo& p) { strips += p.message.rfind("Streaming strip", 0) == 0; };
  stream.cancel_requested = [&] { return strips >= 3; };
  const std::string target = (out_.path() / "cancelled.prt").string();
  EXPECT_EQ(text_of_thrown<RipCancelledError>(
                [&] { stream.rip_nesting(sheet, target, stream.config, settings_); }),
            "RIP cancelled");
  EXPECT_TRUE(folder_entries(out_.path()).empty());
  // No working claim is left in the pool.
  RipWorkingMemoryObservation observation;
  int owner = 0;
  SystemMemorySnapshot snapshot;
  snapshot.physical_total_bytes = snapshot.physical_available_bytes = snapshot.allocation_available_bytes = 8ull << 30;
  process_rip_cache_budget_pool().reserve_working(&owner, 1, snapshot, false, false, &observation, 0);
  process_rip_cache_budget_pool().release_working(&owner);
  EXPECT_EQ(observation.working_owners_before, 0u);
  EXPECT_EQ(observation.working_reserved_before_bytes, 0u);
}

TEST_F(SheetRip, CancelWhileAStripIsPrefetchedLeavesNothingBehind) {
  Sheet sheet;
  const std::string path = logo("cancel.png");
  for (int i = 0; i < 4; ++i) sheet.items.push_back(testing::placed(path, 0.0f, 0.6f * i, 0.5f, 0.5f));
  sheet.used_length = 2.3f;
  StreamRipConfig reuse = config(0.5f, 32);
  reuse.repeated_artwork_reuse = true;
  StreamRip stream(reuse);
  int strips = 0;
  stream.progress = [&](const ProgressInfo& p) { strips += p.message.rfind("Streaming print-locked strip", 0) == 0; };
  stream.cancel_requested = [&] { return strips >= 4; };
  EXPECT_EQ(text_of_thrown<RipCancelledError>(
                [&] { stream.rip_nesting(sheet, (out_.path() / "locked.prt").string(), stream.config, settings_); }),
            "RIP cancelled");
  EXPECT_TRUE(folder_entries(out_.path()).empty());
}

SystemMemorySnapshot g_snapshot;
SystemMemorySnapshot injected_snapshot() { return g_snapshot; }

class InjectedMemory {
 public:
  explicit InjectedMemory(std::uint64_t physical, std::uint64_t available) {
    g_snapshot = SystemMemorySnapshot{};
    g_snapshot.physical_total_bytes = physical;
    g_snapshot.physical_available_bytes = available;
    g_snapshot.allocation_available_bytes = available;
    g_snapshot.observation_source = "test";
    previous_ = detail::sheet_rip_memory_snapshot;
    detail::sheet_rip_memory_snapshot = injected_snapshot;
  }
  ~InjectedMemory() { detail::sheet_rip_memory_snapshot = previous_; }

 private:
  SystemMemorySnapshot (*previous_)() = nullptr;
};

TEST_F(SheetRip, SmallMemoryAdjustsThePlanOrRefusesTheSheet) {
  Sheet sheet = row_of_logos(3);
  sheet.used_length = 4.0f;  // 1200 rows
  sheet.items.push_back(testing::placed(logo("low.png"), 0.0f, 3.5f, 0.5f, 0.5f));
  const std::string reference = testing::file_bytes(rip(sheet, config(1.7f, 1024), "plenty.prt"));
  {
    InjectedMemory small(512ull << 20, 400ull << 20);
    LogCapture log;
    const std::string tight = testing::file_bytes(rip(sheet, config(1.7f, 1024), "tight.prt"));
    EXPECT_TRUE(log.has("event=rip_memory_plan phase=accepted")) << log.text();
    EXPECT_TRUE(log.has("adjusted=1")) << log.text();
    EXPECT_TRUE(log.has("StreamRip: bounded streaming memory plan selected: strip="));
    EXPECT_TRUE(tight == reference);
  }
  {
    InjectedMemory none(512ull << 20, 1ull << 20);
    const std::string text = text_of_thrown<StreamRipMemoryPlanningError>(
        [&] { rip(sheet, config(1.7f, 1024), "refused.prt"); });
    EXPECT_EQ(text.rfind("StreamRip streaming memory cap exceeded even at a one-row strip: estimate ", 0), 0u) << text;
    EXPECT_FALSE(fs::exists(out_.path() / "refused.prt"));
  }
}

// A source that declares more than the sheet's working-memory grant is
// refused when it is opened, before anything is decoded, and the refusal
// names the file, its declared size and the grant the plan reported.
TEST_F(SheetRip, SourceBeyondTheMemoryGrantIsRefusedWhenOpened) {
  const std::string claim = (art_.path() / "claim.png").string();
  testing::write_file(claim, testing::as_string(testing::png_claiming(20000, 20000, 6, /*interlaced=*/true)));
  Sheet sheet = row_of_logos(1);
  sheet.items.push_back(testing::placed(claim, 0.6f, 0.0f, 0.5f, 0.5f));
  InjectedMemory small(2ull << 30, 1536ull << 20);
  LogCapture log;
  const std::string text = text_of_thrown<std::runtime_error>([&] { rip(sheet, config(1.2f, 64), "claim.prt"); });
  std::uint64_t granted = 0;
  for (const std::string& line : log.lines()) {
    const auto at = line.find("event=rip_memory_budget phase=reserve ");
    if (at == std::string::npos) continue;
    const auto json_at = line.find('{', at);
    granted = nlohmann::json::parse(line.substr(json_at, line.find(" sheet_index=") - json_at))["budget_bytes"];
  }
  ASSERT_GT(granted, 0u) << log.text();
  ASSERT_LT(granted, 20000ull * 20000 * 4);
  EXPECT_NE(text.find("'" + claim + "' declares 20000x20000 pixels (1.5 GiB decoded), more than the " +
                      format_memory_size(granted) + " of memory an image may use here"),
            std::string::npos)
      << text;
  EXPECT_FALSE(fs::exists(out_.path() / "claim.prt"));
}

TEST_F(SheetRip, RefusalTexts) {
  Sheet sheet = row_of_logos(1);
  PipelineCallbacks callbacks;
  IccSettings icc;
  icc.enabled = true;
  icc.output_profile = (art_.path() / "missing.icc").string();
  JobSettings icc_job = job_;
  icc_job.icc = icc;
  const std::string rejection = text_of_thrown<std::runtime_error>([&] {
    run_sheet_pipeline({sheet}, (out_.path() / "x.prt").string(), settings_, icc, callbacks, &icc_job, 1.0f, "", true);
  });
  EXPECT_EQ(rejection, printer_output_profile_rejection(settings_, icc));
  EXPECT_FALSE(rejection.empty());

  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] {
              run_sheet_pipeline({sheet}, (out_.path() / "x.prt").string(), settings_, IccSettings{}, callbacks, &job_,
                                 1.0f, "png.", true);
            }),
            "Invalid File Output extension: Custom output file extension must not end with a dot.");

  sheet.items[0].x_in = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { rip(sheet, config(1.0f, 64), "nan.prt"); }),
            "StreamRip: invalid item x coordinate");
  EXPECT_TRUE(folder_entries(out_.path()).empty());
}

TEST_F(SheetRip, LowYResolutionTakesTheFullBufferRoad) {
  job_.print_mode.id.clear();  // the configuration's explicit resolution
  StreamRipConfig c = config(1.2f, 64);
  c.x_dpi = 720;
  c.y_dpi = 200;
  c.passes = 1;
  Sheet sheet = row_of_logos(2);
  std::vector<std::string> messages;
  StreamRip stream(c);
  stream.progress = [&](const ProgressInfo& p) { messages.push_back(p.message); };
  LogCapture log;
  const std::string target = (out_.path() / "low").string();
  stream.rip_nesting(sheet, target, stream.config, settings_);
  EXPECT_TRUE(log.has("StreamRip: Y scale (300->200) is using compatibility full-buffer path"));
  EXPECT_EQ(messages.front(), "Compositing strip 1/3");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Writing .prt"), messages.end());
  EXPECT_EQ(messages.back(), "Done");
  const PrintFileInspection file = inspect_print_file(target);
  EXPECT_TRUE(file.body_matches) << file.error;
  EXPECT_EQ(file.height, 100u);

  // Print screening cannot run below the source resolution.
  c.job.screening_phase_policy = ScreeningPhasePolicy::PrintLocked;
  StreamRip locked(c);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>(
                [&] { locked.rip_nesting(sheet, (out_.path() / "locked.prt").string(), locked.config, settings_); }),
            "Print screening requires output Y resolution at least equal to source resolution. Select Sheet "
            "screening for this mode.");
}

TEST_F(SheetRip, PrintScreeningRefusesStageCapture) {
  StreamRipConfig c = config(1.2f, 64);
  c.job.screening_phase_policy = ScreeningPhasePolicy::PrintLocked;
  ScopedEnv probe("KELMORIN_STAGE_HASH_JSON", (out_.path() / "h.json").c_str());
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { rip(row_of_logos(1), c, "p.prt"); }),
            "Print screening does not support raw stage capture. Disable stage capture or select Sheet screening.");
  EXPECT_FALSE(fs::exists(out_.path() / "p.prt"));
}

TEST_F(SheetRip, FileExportWritesAContinuousTonePng) {
  settings_.output_target = "file";
  settings_.output_file_extension_mode = "png";
  std::vector<ProgressInfo> reports;
  PipelineCallbacks callbacks;
  callbacks.progress = [&](const ProgressInfo& p) { reports.push_back(p); };
  const auto outputs = run_sheet_pipeline({row_of_logos(2)}, (out_.path() / "art.prt").string(), settings_,
                                          IccSettings{}, callbacks, &job_, 1.2f, "png", true);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(fs::path(outputs[0]).filename(), "art.png");
  const PngImageMeta meta = probe_png_wic_meta(outputs[0]);
  EXPECT_EQ(meta.width, 360u);
  EXPECT_EQ(meta.height, 150u);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().message, "File saved");
  EXPECT_EQ(reports.back().current, 1);
  EXPECT_FLOAT_EQ(reports.back().percent, 100.0f);
}

TEST_F(SheetRip, TavikRunChecksItsInputResolution) {
  StreamRipConfig c = config(1.2f, 64);
  c.job.device.backend = PrinterBackend::TavikR600;
  c.job.tavik.input_dpi = 600;
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { rip(row_of_logos(1), c, "t.prn"); }),
            "Tavik input resolution does not match the compositor.");
}

TEST_F(SheetRip, TouchingCopiesAreScreenedTogetherAndReused) {
  const std::string path = logo("pair.png");
  Sheet sheet;
  // Two pairs of copies whose ink touches: each pair is screened as one
  // connected block, and the second pair reuses the first.
  for (int pair = 0; pair < 2; ++pair) {
    const float y = 0.7f * static_cast<float>(pair);
    sheet.items.push_back(testing::placed(path, 0.0f, y, 0.5f, 0.5f));
    sheet.items.push_back(testing::placed(path, 0.45f, y, 0.5f, 0.5f));
  }
  sheet.used_length = 1.2f;
  const nlohmann::json record = profiled_reuse_run(sheet, 1.0f, "pairs.prt");
  EXPECT_EQ(record["rip_pipeline"], "PrintLockedHybridReuse");
  EXPECT_EQ(record["final_dropmap_overlap_groups"], 2);
  EXPECT_EQ(record["final_dropmap_grouped_sources"], 4);
  EXPECT_EQ(record["final_dropmap_reused_placements"], 1);
  EXPECT_EQ(record["final_dropmap_reused_images"], 2);  // both members of the reused block
  EXPECT_TRUE(inspect_print_file((out_.path() / "pairs.prt").string()).body_matches);
}

TEST_F(SheetRip, IdenticalLabelsAreReusedLikeArtwork) {
  settings_.sheet_annotations.item_labels_enabled = true;
  const std::string path = logo("labelled.png");
  Sheet sheet;
  for (int i = 0; i < 4; ++i) sheet.items.push_back(testing::placed(path, 0.6f * i, 0.0f, 0.5f, 0.5f));
  sheet.used_length = 0.5f;
  const nlohmann::json record = profiled_reuse_run(sheet, 2.4f, "labels.prt");
  EXPECT_EQ(record["rip_pipeline"], "PrintLockedHybridReuse");
  EXPECT_EQ(record["final_dropmap_reused_images"], 3);
  // Each copy carries a label above and one below: two groups of four.
  EXPECT_EQ(record["final_dropmap_reused_annotations"], 6);
  EXPECT_TRUE(inspect_print_file((out_.path() / "labels.prt").string()).body_matches);
}

TEST_F(SheetRip, ChokeCanvasPadWidensTheSheetOnBothRoads) {
  // Production choke of 0.5 px at 300 dpi pads the canvas by one pixel on
  // each side; hybrid (the default of the other tests) never pads.
  job_.white_choke_algorithm = WhiteChokeAlgorithm::Production;
  Sheet sheet;
  const std::string path = logo("padded.png");
  for (int i = 0; i < 3; ++i) sheet.items.push_back(testing::placed(path, 0.6f * i, 0.0f, 0.5f, 0.5f));
  sheet.used_length = 0.5f;
  StreamRipConfig reuse = config(1.7f, 64);
  reuse.repeated_artwork_reuse = true;
  for (const StreamRipConfig& c : {config(1.7f, 64), reuse}) {
    const std::string target = rip(sheet, c, c.repeated_artwork_reuse ? "reused.prt" : "streamed.prt");
    const PrintFileInspection file = inspect_print_file(target);
    EXPECT_TRUE(file.body_matches) << file.error;
    EXPECT_EQ(file.width, 1229u);  // 512 source px
    EXPECT_EQ(file.height, 304u);  // 152 source rows
  }
}

TEST_F(SheetRip, SingleFileCropsAndPrintSize) {
  const std::string path = logo("single.png");
  StreamRip stream(config(0.0f, 64));
  const std::string target = (out_.path() / "single.prt").string();
  const auto rip_single = [&](float w, float h, std::optional<SourceCropRect> crop) {
    stream.rip_single(path, target, settings_, w, h, crop);
    return inspect_print_file(target);
  };
  EXPECT_EQ(rip_single(0.0f, 0.0f, std::nullopt).height, 300u);  // 150 px at 300 dpi: 0.5 in
  const PrintFileInspection half = rip_single(0.25f, 0.0f, SourceCropRect{0, 0, 150, 75});
  EXPECT_EQ(half.width, 180u);
  EXPECT_EQ(half.height, 76u);  // 0.125 in keeps the crop's aspect: 38 source rows
  EXPECT_EQ(rip_single(0.0f, 0.0f, SourceCropRect{}).height, 300u);
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { rip_single(0.0f, 0.0f, SourceCropRect{10, 10, 0, 50}); }),
            "StreamRip::rip_single: source crop is outside the image");
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { rip_single(0.0f, 0.0f, SourceCropRect{1, 0, 150, 10}); }),
            "StreamRip::rip_single: source crop is outside the image");
  settings_.image_processing.auto_crop_enabled = true;
  const PrintFileInspection cropped = rip_single(0.0f, 0.0f, std::nullopt);  // the ring's visible bounds
  EXPECT_LT(cropped.width, 360u);
  EXPECT_GT(cropped.width, 300u);
}

}  // namespace
}  // namespace dtf

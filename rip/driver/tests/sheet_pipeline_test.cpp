#include <atomic>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "imaging/sources/image_meta_probe.h"
#include "rip/common/rip_cancelled_error.h"
#include "rip/driver/sheet_pipeline.h"
#include "rip/driver/tests/driver_test_support.h"
#include "testing/rip/sheet_rip_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::text_of_thrown;

TEST(SheetPipelineNames, ExtensionRulesAndSheetSuffixes) {
  const struct {
    const char* path;
    const char* extension;
    std::size_t sheets;
    std::vector<std::string> names;
  } rows[] = {
      {"/o/Run.PRT", ".prt", 2, {"/o/Run_S1.prt", "/o/Run_S2.prt"}},
      {"/o/run.tiff", ".prt", 2, {"/o/run.tiff_S1.prt", "/o/run.tiff_S2.prt"}},
      {"/o/run.PRN", ".png", 2, {"/o/run_S1.png", "/o/run_S2.png"}},
      {"/o/run.PNG", ".png", 1, {"/o/run.png"}},
      {"/o/run.prt", ".prn", 1, {"/o/run.prn"}},
      {"/o/run", ".prt", 3, {"/o/run_S1.prt", "/o/run_S2.prt", "/o/run_S3.prt"}},
      {"/o/run", ".prt", 0, {}},
  };
  for (const auto& row : rows) EXPECT_EQ(sheet_output_paths(row.path, row.extension, row.sheets), row.names) << row.path;
}

TEST(SheetPipelineProgress, SheetsAverageAndCarryTheirPrefix) {
  SheetProgressFold fold(3);
  fold.fold(0, ProgressInfo{0, 0, 150.0f, "a"});  // counts as 100
  const ProgressInfo second = fold.fold(1, ProgressInfo{4, 9, 50.0f, "Streaming strip 5/9"});
  EXPECT_FLOAT_EQ(second.percent, 50.0f);
  EXPECT_EQ(second.message, "Sheet 2/3: Streaming strip 5/9");
  EXPECT_EQ(second.current, 4);
  EXPECT_EQ(second.total, 9);
  EXPECT_FLOAT_EQ(fold.fold(2, ProgressInfo{0, 0, std::nanf(""), "x"}).percent, 250.0f / 3.0f);

  SheetProgressFold single(1);
  const ProgressInfo only = single.fold(0, ProgressInfo{0, 0, -5.0f, "Done"});
  EXPECT_EQ(only.message, "Done");
  EXPECT_FLOAT_EQ(only.percent, 0.0f);
}

class SheetPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageMetaProbe::clear_cache();
    job_ = testing::fast_job();
    settings_ = testing::quiet_settings();
    logo_ = (art_.path() / "logo.png").string();
    testing::write_logo_png(logo_, 150, 150, 300.0f);
  }

  Sheet sheet_with(float x) const {
    Sheet sheet;
    sheet.items.push_back(testing::placed(logo_, x, 0.0f, 0.5f, 0.5f));
    sheet.used_length = 0.5f;
    return sheet;
  }

  TempDir art_;
  TempDir out_;
  JobSettings job_;
  RipSettings settings_;
  std::string logo_;
};

TEST_F(SheetPipeline, EmptySheetListStillChecksTheRequest) {
  std::vector<std::string> lines;
  PipelineCallbacks callbacks;
  callbacks.log = [&](const std::string& line) { lines.push_back(line); };
  EXPECT_TRUE(run_sheet_pipeline({}, (out_.path() / "x.prt").string(), settings_, IccSettings{}, callbacks, &job_, 1.0f,
                                 "", true)
                  .empty());
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] {
              run_sheet_pipeline({}, (out_.path() / "x.prt").string(), settings_, IccSettings{}, callbacks, &job_,
                                 1.0f, "a/b", true);
            }),
            "Invalid File Output extension: Custom output file extension contains a character that is not allowed in a "
            "filename extension.");
}

TEST_F(SheetPipeline, OneFailingSheetDoesNotStopTheOthers) {
  for (const char* threads : {"2", "1"}) {
    SCOPED_TRACE(std::string("threads=") + threads);
    ScopedEnv thread_env("KELMORIN_SHEET_THREADS", threads);
    ScopedEnv parallel("KELMORIN_PARALLEL_SHEETS", "1");
    Sheet bad = sheet_with(0.0f);
    bad.items[0].width_in = -1.0f;
    std::vector<std::string> lines;
    PipelineCallbacks callbacks;
    callbacks.log = [&](const std::string& line) { lines.push_back(line); };
    const fs::path out = out_.path() / threads;
    fs::create_directories(out);
    const std::string target = (out / "run.prt").string();
    EXPECT_EQ(text_of_thrown<std::runtime_error>([&] {
                run_sheet_pipeline({bad, sheet_with(0.1f), sheet_with(0.2f)}, target, settings_, IccSettings{},
                                   callbacks, &job_, 1.0f, "", true);
              }),
              "StreamRip: invalid item width dimension");
    EXPECT_TRUE(fs::exists(out / "run_S2.prt"));
    EXPECT_TRUE(fs::exists(out / "run_S3.prt"));
    EXPECT_FALSE(fs::exists(out / "run_S1.prt"));
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Sheet RIP parallelism: threads=2") != lines.end(),
              std::string(threads) == "2");
  }
}

// A cancel stops the run at the sheets it meets: every later sheet is still
// attempted, but stops before it plans its memory, on one thread as on
// several.
TEST_F(SheetPipeline, CancelLetsNoFurtherSheetBegin) {
  for (const char* threads : {"1", "2"}) {
    SCOPED_TRACE(std::string("threads=") + threads);
    ScopedEnv thread_env("KELMORIN_SHEET_THREADS", threads);
    ScopedEnv parallel("KELMORIN_PARALLEL_SHEETS", "1");
    std::atomic<bool> cancel{false};
    PipelineCallbacks callbacks;
    callbacks.cancel_requested = [&] { return cancel.load(); };
    callbacks.progress = [&](const ProgressInfo&) { cancel = true; };  // the first report cancels the run
    std::vector<Sheet> sheets;
    for (int i = 0; i < 6; ++i) sheets.push_back(sheet_with(0.1f * static_cast<float>(i)));
    const std::string target = (out_.path() / (std::string("cancel") + threads + ".prt")).string();
    testing::LogCapture log;
    EXPECT_THROW(run_sheet_pipeline(sheets, target, settings_, IccSettings{}, callbacks, &job_, 1.0f, "", true),
                 RipCancelledError);
    const std::size_t planned = log.count("event=rip_memory_plan ");
    EXPECT_GE(planned, 1u) << log.text();
    EXPECT_LE(planned, std::stoul(threads)) << log.text();
  }
}

TEST_F(SheetPipeline, ForwardsLoggerLinesOnlyWhileItRuns) {
  std::vector<std::string> lines;
  PipelineCallbacks callbacks;
  callbacks.forward_logger_lines = true;
  {
    LoggerSinkGuard none(callbacks);  // no log function: nothing registered
  }
  std::mutex mutex;
  callbacks.log = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  };
  run_sheet_pipeline({sheet_with(0.0f)}, (out_.path() / "one.prt").string(), settings_, IccSettings{}, callbacks,
                     &job_, 1.0f, "", true);
  const auto has = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("StreamRip: complete."));
  EXPECT_TRUE(has("Output: " + (out_.path() / "one.prt").string()));
  const std::size_t count = lines.size();
  Logger::instance().log(LogLevel::WARN, "after the run");
  EXPECT_EQ(lines.size(), count);
}

TEST_F(SheetPipeline, SingleFileKeepsItsOutputPath) {
  std::vector<ProgressInfo> reports;
  PipelineCallbacks callbacks;
  callbacks.progress = [&](const ProgressInfo& p) { reports.push_back(p); };
  const std::string target = (out_.path() / "single.out").string();
  EXPECT_EQ(run_single_file_pipeline(logo_, target, settings_, IccSettings{}, 0.25f, 0.0f, callbacks, &job_, 0.0f,
                                     std::nullopt),
            target);
  const PrintFileInspection file = inspect_print_file(target);
  EXPECT_TRUE(file.body_matches) << file.error;
  EXPECT_EQ(file.width, 180u);   // 0.25 in at 720 dpi
  EXPECT_EQ(file.height, 150u);  // 0.25 in at 600 dpi
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().message, "Done");  // no sheet prefix
}

}  // namespace
}  // namespace dtf

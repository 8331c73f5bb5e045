#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/rip/output_staging.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class RipOutputStagingTest : public ::testing::Test {
 protected:
  std::string out(const std::string& name) const { return (dir.path() / "out" / name).string(); }
  // Writes every expected output into the staging folder, as a writer would.
  std::vector<std::string> write_staged(const RipOutputStaging& staging, const std::vector<std::string>& finals) {
    std::vector<std::string> staged;
    for (const std::string& path : finals) {
      staged.push_back(staging.stage_path(path));
      testing::write_file(staged.back(), "new " + fs::path(path).filename().string());
    }
    return staged;
  }
  TempDir dir;
};

TEST_F(RipOutputStagingTest, RefusesBadOutputListsBeforeTouchingTheDisk) {
  EXPECT_EQ(testing::thrown_text<std::invalid_argument>([] { RipOutputStaging staging({}); }),
            "RIP job has no output files.");
  const std::string different_folders = testing::thrown_text<std::invalid_argument>(
      [&] { RipOutputStaging staging({out("a.prt"), (dir.path() / "other/a.prt").string()}); });
  EXPECT_EQ(different_folders, "RIP output paths must be distinct files in one folder.");
  EXPECT_EQ(testing::thrown_text<std::invalid_argument>(
                [&] { RipOutputStaging staging({out("a.prt"), out("./a.prt")}); }),
            "RIP output paths must be distinct files in one folder.");
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

TEST_F(RipOutputStagingTest, PublishesUnderTheFinalNamesAndLeavesNoStagingBehind) {
  const std::vector<std::string> finals{out("job_S1.prt"), out("job_S2.prt")};
  {
    RipOutputStaging staging(finals);
    const fs::path folder(staging.staging_folder());
    EXPECT_EQ(folder.parent_path(), dir.path() / "out");
    EXPECT_EQ(folder.filename().string().rfind(".zuvra-job-", 0), 0u);
    EXPECT_EQ(staging.stage_path(out("job")), (folder / "job").string());  // a sheet job's base path
    EXPECT_EQ(testing::thrown_text<std::invalid_argument>([&] { (void)staging.stage_path(out("sub/x.prt")); }),
              "RIP staging path is outside the output folder.");
    EXPECT_EQ(staging.publish(write_staged(staging, finals)), finals);
  }
  EXPECT_EQ(entries_of(dir.path() / "out"), (std::vector<std::string>{"job_S1.prt", "job_S2.prt"}));
  EXPECT_EQ(testing::read_file(out("job_S2.prt")), "new job_S2.prt");
}

TEST_F(RipOutputStagingTest, WrongOrderMissingFilesAndLinksMoveNothing) {
  const std::vector<std::string> finals{out("a.prt"), out("b.prt")};
  RipOutputStaging staging(finals);
  std::vector<std::string> staged = write_staged(staging, finals);
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { staging.publish({staged[0]}); }),
            "RIP did not generate every expected output file.");
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { staging.publish({staged[1], staged[0]}); }),
            "RIP generated an unexpected or missing output file.");
  fs::remove(staged[1]);
  fs::create_symlink(staged[0], staged[1]);
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { staging.publish(staged); }),
            "RIP generated an unexpected or missing output file.");
  fs::remove(staged[1]);
  EXPECT_EQ(testing::thrown_text<std::runtime_error>([&] { staging.publish(staged); }),
            "RIP generated an unexpected or missing output file.");
  EXPECT_FALSE(fs::exists(out("a.prt")));
}

// The second of three names is taken: the first output is published and
// named in the error, the existing file is untouched and the third output
// goes with the staging folder.
TEST_F(RipOutputStagingTest, ATakenNameStopsPublicationWithoutReplacingAnything) {
  const std::vector<std::string> finals{out("j_S1.prt"), out("j_S2.prt"), out("j_S3.prt")};
  {
    RipOutputStaging staging(finals);
    const std::vector<std::string> staged = write_staged(staging, finals);
    testing::write_file(out("j_S2.prt"), "someone else's");
    const std::string text =
        testing::thrown_text<RipOutputPublicationError>([&] { staging.publish(staged); });
    EXPECT_EQ(text.rfind("RIP output could not be saved without replacing another file. Existing files were "
                         "preserved. Retry the job to choose new output names. Details: ",
                         0),
              0u)
        << text;
    const std::string retained = " Completed files retained (job was not queued for printing):\n" + out("j_S1.prt");
    EXPECT_EQ(text.substr(text.size() - retained.size()), retained) << text;
  }
  EXPECT_EQ(entries_of(dir.path() / "out"), (std::vector<std::string>{"j_S1.prt", "j_S2.prt"}));
  EXPECT_EQ(testing::read_file(out("j_S2.prt")), "someone else's");
}

TEST_F(RipOutputStagingTest, DestroyingWithoutPublishingRemovesOnlyTheStagingFolder) {
  testing::write_file((fs::create_directories(dir.path() / "out"), dir.path() / "out" / "keep.prt"), "keep");
  std::string folder;
  {
    RipOutputStaging staging({out("x.prt")});
    folder = staging.staging_folder();
    write_staged(staging, {out("x.prt")});
    ASSERT_TRUE(fs::exists(folder));
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(entries_of(dir.path() / "out"), std::vector<std::string>{"keep.prt"});
}

TEST_F(RipOutputStagingTest, ConcurrentJobsStageInTheirOwnFolders) {
  RipOutputStaging first({out("a.prt")});
  RipOutputStaging second({out("a.prt")});
  EXPECT_NE(first.staging_folder(), second.staging_folder());
  first.publish(write_staged(first, {out("a.prt")}));
  EXPECT_THROW(second.publish(write_staged(second, {out("a.prt")})), RipOutputPublicationError);
  EXPECT_EQ(testing::read_file(out("a.prt")), "new a.prt");
}

}  // namespace
}  // namespace dtf

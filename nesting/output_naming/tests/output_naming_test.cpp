#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "nesting/output_naming/output_naming.h"
#include "platform/files/working_folder.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(OutputStemSanitising, UnsafeBytesTrailingDotsAndDeviceNames) {
  const struct {
    std::string stem;
    std::string expected;
  } rows[] = {
      {"", "job"},
      {"...", "job"},
      {"_._", "job"},
      {"report.", "report"},
      {"a/b:c?", "a_b_c_"},
      {"a?.", "a_"},
      {" name", " name"},
      {"\xC3\x9C" "bersicht", "\xC3\x9C" "bersicht"},
      {"CON", "CON_"},
      {"nul.txt", "nul.txt_"},
      {"com1", "com1_"},
      {"LPT9", "LPT9_"},
      {"com0", "com0"},
      {"lpt10", "lpt10"},
      {"console", "console"},
      {"tab\there", "tab_here"},
      {"line\nfeed", "line_feed"},
      {"q\"<>|*\x7F", "q______"},
  };
  for (const auto& row : rows) EXPECT_EQ(sanitize_output_stem(row.stem), row.expected) << "stem: " << row.stem;
}

TEST(OutputStemFromSource, LastExtensionGoesDotFilesStay) {
  EXPECT_EQ(output_stem_from_source_path("scans/photo.final.png"), "photo.final");
  EXPECT_EQ(output_stem_from_source_path("scans/"), "job");
  EXPECT_EQ(output_stem_from_source_path("in/.profile"), ".profile");
  EXPECT_EQ(output_stem_from_source_path(""), "job");
}

class OutputPaths : public ::testing::Test {
 protected:
  RipSettings settings;
  TempDir dir;
};

TEST_F(OutputPaths, ExtensionFollowsTheFileOutputMode) {
  const DeviceSpec q1900{DeviceBoard::Hoson, PrintHead::Q1900, PrinterBackend::Board};
  const struct {
    const char* mode;
    const char* custom;
    const char* expected;
  } rows[] = {{"auto", "", ".prn"}, {"PRT", "", ".prt"}, {"prn", "", ".prn"}, {"png", "", ".png"},
              {"BigTIFF", "", ".tif"}, {"custom", " .dat ", ".dat"}};
  for (const auto& row : rows) {
    settings.output_file_extension_mode = row.mode;
    settings.output_file_custom_extension = row.custom;
    std::string extension = "stale";
    std::string error;
    ASSERT_TRUE(resolve_file_output_extension(settings, q1900, extension, &error)) << row.mode << ": " << error;
    EXPECT_EQ(extension, row.expected) << row.mode;
  }
  settings.output_file_extension_mode = "jpeg";
  std::string extension = "stale";
  std::string error;
  EXPECT_FALSE(resolve_file_output_extension(settings, q1900, extension, &error));
  EXPECT_EQ(error, "File Output extension mode must be PRT, PRN, PNG, BigTIFF, or Custom.");
  EXPECT_TRUE(extension.empty());
  settings.output_file_extension_mode = "custom";
  settings.output_file_custom_extension = "a/b";
  EXPECT_FALSE(resolve_file_output_extension(settings, q1900, extension, nullptr));
}

TEST_F(OutputPaths, SourceFolderCustomFolderAndWorkingFolderInThatPrecedence) {
  std::string path;
  std::string error;
  ASSERT_TRUE(compute_effective_output_file_path("in/photo.png", "", settings, path, &error)) << error;
  EXPECT_EQ(path, "in/photo.prt");
  ASSERT_TRUE(compute_effective_output_file_path("photo.png", "", settings, path, &error));
  EXPECT_EQ(path, "./photo.prt");
  settings.output_file_extension_mode = "bigtiff";
  ASSERT_TRUE(compute_effective_output_file_path("in/photo.png", "", settings, path, &error));
  EXPECT_EQ(path, "in/photo.tif");
  settings.output_file_extension_mode = "custom";
  settings.output_file_custom_extension = " .dat ";
  ASSERT_TRUE(compute_effective_output_file_path("in/photo.png", "CON", settings, path, &error));
  EXPECT_EQ(path, "in/CON_.dat");

  // An enabled custom folder is created with its parents.
  settings.custom_output_folder_enabled = true;
  settings.custom_output_folder_path = (dir / "a/b/out").string();
  ASSERT_TRUE(compute_effective_output_base_path("in/photo.png", "Gang 1", settings, path, &error)) << error;
  EXPECT_EQ(path, (dir / "a/b/out/Gang 1").string());
  EXPECT_TRUE(fs::is_directory(dir / "a/b/out"));

  // A configured working folder wins over the custom folder.
  fs::create_directories(dir / "work");
  settings.working_folder_path = (dir / "work").string();
  ASSERT_TRUE(compute_effective_output_base_path("in/photo.png", "", settings, path, &error)) << error;
  EXPECT_EQ(path, (working_folder_area_path(settings.working_folder_path, WorkingFolderArea::Output) / "photo")
                      .string());
}

TEST_F(OutputPaths, CustomFolderFailuresLeaveThePathEmpty) {
  settings.custom_output_folder_enabled = true;
  std::string path = "stale";
  std::string error;
  EXPECT_FALSE(compute_effective_output_file_path("in/photo.png", "", settings, path, &error));
  EXPECT_EQ(error, "Custom output folder is enabled, but path is empty.");
  EXPECT_TRUE(path.empty());

  testing::write_file(dir / "plain", "x");
  settings.custom_output_folder_path = (dir / "plain").string();
  EXPECT_FALSE(compute_effective_output_file_path("in/photo.png", "", settings, path, &error));
  EXPECT_EQ(error, "Custom output folder path is not a directory.");
  EXPECT_EQ(testing::read_file(dir / "plain"), "x");
}

TEST_F(OutputPaths, ExplicitTargetIsNeverReplaced) {
  const std::string target = (dir / "new/sub/out.prt").string();
  std::string path;
  std::string error;
  bool created = false;
  ASSERT_TRUE(resolve_single_file_output_with_override("in/a.png", target, settings, path, &error, &created)) << error;
  EXPECT_EQ(path, target);
  EXPECT_TRUE(created);

  testing::write_file(target, "old");
  path.clear();
  EXPECT_FALSE(resolve_single_file_output_with_override("in/a.png", target, settings, path, &error, &created));
  EXPECT_EQ(error, "Explicit output target already exists.");
  EXPECT_FALSE(created);
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(testing::read_file(target), "old");

  testing::write_file(dir / "file", "x");
  EXPECT_FALSE(resolve_single_file_output_with_override("in/a.png", (dir / "file/out.prt").string(), settings, path,
                                                        &error, nullptr));
  EXPECT_EQ(error, "Explicit output parent path is not a directory.");

  ASSERT_TRUE(resolve_single_file_output_with_override("in/a.png", "", settings, path, &error, &created));
  EXPECT_EQ(path, "in/a.prt");
}

TEST(EffectivePrintDpi, SmallerOfTheTwoAxesOrZero) {
  EXPECT_DOUBLE_EQ(effective_print_dpi_for_size(10.0, 5.0, 300.0, 300.0, 10.0, 2.5), 300.0);
  EXPECT_DOUBLE_EQ(effective_print_dpi_for_size(10.0, 5.0, 300.0, 300.0, 20.0, 5.0), 150.0);
  const double bad[] = {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")};
  for (const double v : bad) {
    EXPECT_EQ(effective_print_dpi_for_size(v, 5.0, 300.0, 300.0, 10.0, 5.0), 0.0);
    EXPECT_EQ(effective_print_dpi_for_size(10.0, 5.0, 300.0, 300.0, 10.0, v), 0.0);
  }
  EXPECT_EQ(effective_print_dpi_for_size(1e-300, 1e-300, 1e-10, 1e-10, 1e300, 1e300), 0.0);  // not a normal number
}

}  // namespace
}  // namespace dtf

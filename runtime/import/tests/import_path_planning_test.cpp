#include "runtime/import/import_path_planning.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>

#include "runtime/import/zip_name_test.h"
#include "testing/fixtures/pdf_page_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf::gui {
namespace {

namespace fs = std::filesystem;
using dtf::testing::TempDir;
using dtf::testing::write_file;

TEST(ZipNameTest, LooksOnlyAtTheLastExtensionOfTheWholePath) {
  EXPECT_TRUE(is_zip_file("Photos.ZIP"));
  EXPECT_TRUE(is_zip_file(".zip"));
  EXPECT_TRUE(is_zip_file("/in/set.Zip"));
  EXPECT_FALSE(is_zip_file("set.zip/readme"));
  EXPECT_FALSE(is_zip_file("a.zip "));
  EXPECT_FALSE(is_zip_file("archive."));
  EXPECT_FALSE(is_zip_file("zip"));
  EXPECT_FALSE(is_zip_file("a.zipx"));
  const ZipExtractResult blank;
  EXPECT_FALSE(blank.ok || blank.not_ready);
  EXPECT_TRUE(blank.directory.empty() && blank.image_paths.empty() && blank.error.empty() && blank.cache_notice.empty());
}

TEST(ImportPathPlanning, DisplayNamesFollowTheLastSeparatorAndNumberPages) {
  EXPECT_EQ(display_name_for_source_page("/in/doc.pdf", 1, 3), "doc.pdf p. 2/3");
  EXPECT_EQ(display_name_for_source_page("/in/doc.pdf", 0, 1), "doc.pdf");
  EXPECT_EQ(display_name_for_source_page("a\\b/c.pdf", 0, 0), "b/c.pdf");
  EXPECT_EQ(display_name_for_source_page("plain.png", 0, 1), "plain.png");
}

TEST(ImportPathPlanning, PdfPagesBecomeOneItemEach) {
  TempDir dir;
  write_file(dir / "doc.pdf", dtf::testing::pages_pdf(2));
  write_file(dir / "one.pdf", dtf::testing::pages_pdf(1));
  write_file(dir / "bad.pdf", "%PDF-1.4 garbage");
  const FileImportGroup two = build_file_import_group((dir / "doc.pdf").string());
  ASSERT_TRUE(two.error.empty()) << two.error;
  ASSERT_EQ(two.specs.size(), 2u);
  EXPECT_EQ(two.specs[0].display_name, "doc.pdf p. 1/2");
  EXPECT_EQ(two.specs[1].display_name, "doc.pdf p. 2/2");
  EXPECT_EQ(two.specs[1].page_index, 1u);
  EXPECT_EQ(build_file_import_group((dir / "one.pdf").string()).specs.at(0).display_name, "one.pdf");

  const FileImportGroup bad = build_file_import_group((dir / "bad.pdf").string());
  EXPECT_EQ(bad.page_count, 0u);
  EXPECT_TRUE(bad.specs.empty());
  EXPECT_EQ(bad.error.rfind("Could not read PDF pages; this source was not added. ", 0), 0u) << bad.error;

  const std::vector<FileImportSpec> flat = flatten_file_import_groups(build_file_import_groups(
      {(dir / "doc.pdf").string(), (dir / "x.png").string()}));
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat[2].display_name, "x.png");
  EXPECT_EQ(flat[2].page_count, 1u);
}

TEST(ImportPathPlanning, PathsAreSortedIntoImagesArchivesFoldersAndIssues) {
  TempDir dir;
  write_file(dir / "a.png", "x");
  write_file(dir / "x.ZIP", "x");
  write_file(dir / "notes.txt", "x");
  fs::create_directories(dir / "folder" / "deep");
  write_file(dir / "folder" / "deep" / "b.tif", "x");
  write_file(dir / "folder" / "a.JPG", "x");
  write_file(dir / "folder" / "readme.md", "x");
  fs::create_directories(dir / "empty");

  const FileImportPathPlan plan = build_file_import_path_plan(
      {"", (dir / "notes.txt").string(), (dir / "a.png").string(), (dir / "x.ZIP").string(),
       (dir / "folder").string(), (dir / "missing.png").string(), (dir / "empty").string()},
      {}, {});
  EXPECT_FALSE(plan.cancelled);
  EXPECT_EQ(plan.image_paths, std::vector<std::string>{(dir / "a.png").string()});
  EXPECT_EQ(plan.archive_paths, std::vector<std::string>{(dir / "x.ZIP").string()});
  ASSERT_EQ(plan.folder_groups.size(), 2u);
  EXPECT_EQ(plan.folder_groups[0].image_paths,
            (std::vector<std::string>{(dir / "folder" / "a.JPG").string(), (dir / "folder" / "deep" / "b.tif").string()}));
  EXPECT_EQ(plan.folder_groups[0].unsupported_paths, std::vector<std::string>{(dir / "folder" / "readme.md").string()});
  EXPECT_TRUE(plan.folder_groups[1].image_paths.empty());
  EXPECT_TRUE(plan.folder_groups[1].error.empty());
  EXPECT_EQ(plan.folder_image_count(), 2u);
  EXPECT_EQ(plan.issues, (std::vector<std::string>{
                             (dir / "notes.txt").string() + ": Unsupported file type; this source was not added.",
                             (dir / "missing.png").string() +
                                 ": Source is unavailable; restore file/disk access and import it again."}));
  EXPECT_FALSE(plan.empty());

  const FileImportPathPlan only_issues = build_file_import_path_plan({(dir / "notes.txt").string()}, {}, {});
  EXPECT_TRUE(only_issues.empty());
  EXPECT_TRUE(build_file_import_path_plan({}, {}, {}).empty());
}

TEST(ImportPathPlanning, CancellationInsideAFolderKeepsWhatWasFound) {
  TempDir dir;
  fs::create_directories(dir / "f");
  for (int i = 0; i < 10; ++i) write_file(dir / "f" / ("i" + std::to_string(i) + ".png"), "x");
  int asked = 0;
  const auto cancel_later = [&asked] { return ++asked > 5; };
  int scanned = 0;
  const FileImportPathPlan plan = build_file_import_path_plan(
      {(dir / "f").string()}, [&scanned](const FileImportFolderGroup&) { ++scanned; }, cancel_later);
  EXPECT_TRUE(plan.cancelled);
  ASSERT_EQ(plan.folder_groups.size(), 1u);
  EXPECT_EQ(scanned, 1);
  EXPECT_EQ(plan.folder_groups[0].error, "Import cancelled before folder scanning finished.");
  EXPECT_LT(plan.folder_groups[0].image_paths.size(), 10u);
  EXPECT_TRUE(std::is_sorted(plan.folder_groups[0].image_paths.begin(), plan.folder_groups[0].image_paths.end()));
}

TEST(ImportPathPlanning, AnUnreadableSubfolderEndsTheScanWithItsReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
  TempDir dir;
  fs::create_directories(dir / "f" / "z");
  write_file(dir / "f" / "a.png", "x");
  write_file(dir / "f" / "z" / "b.png", "x");
  ASSERT_EQ(::chmod((dir / "f" / "z").c_str(), 0), 0);
  std::string error;
  const std::vector<std::string> images = collect_supported_images_recursively((dir / "f").string(), &error, {});
  ::chmod((dir / "f" / "z").c_str(), 0700);
  EXPECT_EQ(error.rfind("Folder scan was incomplete: ", 0), 0u) << error;
  EXPECT_EQ(images, std::vector<std::string>{(dir / "f" / "a.png").string()});
}

}  // namespace
}  // namespace dtf::gui

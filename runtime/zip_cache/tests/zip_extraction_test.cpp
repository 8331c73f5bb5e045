#include "runtime/zip_cache/zip_extraction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "runtime/zip_cache/cache_location.h"
#include "runtime/zip_cache/managed_extraction.h"
#include "runtime/zip_cache/managed_zip_cache_access.h"
#include "runtime/zip_cache/managed_zip_transaction.h"
#include "testing/runtime/zip_builder.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::zip {
namespace {

namespace fs = std::filesystem;
using testing::BuiltEntry;
using testing::ZipBuilder;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path below `dir`, for checking that nothing appeared elsewhere.
std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) out.insert(entry.path().string());
  return out;
}

// Loads and extracts into a fresh plain stage; the error, or "".
std::string extract_plain(const std::string& zip, const fs::path& stage) {
  ZipArchive archive;
  std::string error;
  if (!load_zip_archive(zip, archive, error, {})) return "load: " + error;
  fs::create_directories(stage);
  if (!extract_archive_entries(zip, archive, stage.string(), error, {}, nullptr, {})) return error;
  return "";
}

class ZipExtraction : public ::testing::Test {
 protected:
  std::string write(const ZipBuilder& builder, const std::string& name = "a.zip") {
    const std::string path = (homes_.root() / name).string();
    builder.write(path);
    return path;
  }
  fs::path cache_root() const { return managed_import_cache_root(); }
  dtf::testing::TempUserHomes homes_;
};

TEST_F(ZipExtraction, ManagedCacheExtractsOnceAndReuses) {
  ZipBuilder builder;
  builder.file("art/one.png", "png-one").file("two.JPG", "jpg-two", 0).file("notes.txt", "text");
  builder.file("art/._one.png", "apple double").file("__MACOSX/art/x.png", "meta");
  const std::string zip = write(builder);
  const ZipExtractResult first = extract_zip_archive_to_managed_cache(zip, "/in/a.zip|10|20", {});
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(fs::path(first.directory).filename(), "zip__in_a_zip_10_20");
  const std::set<std::string> images(first.image_paths.begin(), first.image_paths.end());
  EXPECT_EQ(images, (std::set<std::string>{first.directory + "/art/one.png", first.directory + "/two.JPG"}));
  EXPECT_EQ(read_file(fs::path(first.directory) / "art" / "one.png"), "png-one");
  EXPECT_EQ(read_file(fs::path(first.directory) / ".ready"), "dtf-managed-zip-cache-v3\n");
  EXPECT_FALSE(fs::exists(fs::path(first.directory) / "art" / "._one.png"));

  // The second import reads only the marker: the archive may be gone.
  fs::remove(zip);
  const ZipExtractResult again = extract_zip_archive_to_managed_cache(zip, "/in/a.zip|10|20", {});
  EXPECT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.image_paths.size(), 2u);

  // A marker without its line feed is not ready: extracted afresh.
  const std::string zip2 = write(ZipBuilder().file("new.png", "fresh"), "b.zip");
  const ZipExtractResult stale_target = extract_zip_archive_to_managed_cache(zip2, "b", {});
  ASSERT_TRUE(stale_target.ok);
  std::ofstream(fs::path(stale_target.directory) / ".ready", std::ios::trunc) << "dtf-managed-zip-cache-v3";
  const ZipExtractResult redone = extract_zip_archive_to_managed_cache(zip2, "b", {});
  EXPECT_TRUE(redone.ok) << redone.error;
  EXPECT_EQ(read_file(fs::path(redone.directory) / ".ready"), "dtf-managed-zip-cache-v3\n");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(cache_root())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"zip__in_a_zip_10_20", "zip_b"}));
}

TEST_F(ZipExtraction, ManagedCacheFailuresTable) {
  const std::string full = ZipBuilder().file("a.png", std::string(3000, 'a')).bytes();
  const std::string truncated = (homes_.root() / "cut.zip").string();
  std::ofstream(truncated, std::ios::binary) << full.substr(0, full.size() - 30);
  BuiltEntry locked;
  locked.name = "secret.png";
  locked.data = "x";
  locked.flags = 1;
  const std::string encrypted = write(ZipBuilder().add(locked), "enc.zip");
  const std::string good = write(ZipBuilder().file("a.png", "a"), "good.zip");

  const ZipExtractResult cut = extract_zip_archive_to_managed_cache(truncated, "cut", {});
  EXPECT_FALSE(cut.ok);
  EXPECT_TRUE(cut.not_ready);
  EXPECT_EQ(cut.error, "ZIP end record not found");
  const ZipExtractResult enc = extract_zip_archive_to_managed_cache(encrypted, "enc", {});
  EXPECT_FALSE(enc.not_ready);
  EXPECT_EQ(enc.error, "encrypted ZIP entries are not supported");
  EXPECT_EQ(extract_zip_archive_to_managed_cache(good, "g", [] { return true; }).error, "ZIP import cancelled.");
  EXPECT_EQ(extract_zip_archive_to_managed_cache((homes_.root() / "x.rar").string(), "r", {}).error,
            "Not a ZIP archive");
  const ZipExtractResult none = extract_zip_archive_to_managed_cache(write(ZipBuilder().file("r.txt", "t"), "t.zip"), "t", {});
  EXPECT_TRUE(none.ok);
  EXPECT_TRUE(none.image_paths.empty());

  // Cancelled once every entry is written: nothing is published.
  int asked = 0;
  const ZipExtractResult late = extract_zip_archive_to_managed_cache(good, "late", [&] { return ++asked > 6; });
  EXPECT_EQ(late.error, "ZIP import cancelled; extraction cache was not published.") << asked;
  EXPECT_FALSE(fs::exists(cache_root() / "zip_late"));
  ManagedZipCacheAccess access(cache_root().string());
  EXPECT_FALSE(access.recovery_pending());
}

TEST_F(ZipExtraction, EntryDataMustMatchItsDeclaration) {
  struct Case {
    const char* label;
    BuiltEntry entry;
    const char* error;
  };
  std::vector<Case> cases;
  {
    BuiltEntry e;  // inflates to more than declared: never written past the declared size
    e.name = "long.png";
    e.data = std::string(5000, 'L');
    e.method = 8;
    e.override_sizes = true;
    e.declared_compressed = ZipBuilder::deflate_raw(e.data).size();
    e.declared_uncompressed = 4999;
    e.declared_crc = 0;
    cases.push_back({"longer", e, "ZIP entry CRC mismatch"});
  }
  {
    BuiltEntry e;
    e.name = "short.png";
    e.data = std::string(5000, 'S');
    e.method = 8;
    e.override_sizes = true;
    e.declared_compressed = ZipBuilder::deflate_raw(e.data).size();
    e.declared_uncompressed = 5001;
    e.declared_crc = 0;
    cases.push_back({"shorter", e, "ZIP entry output size mismatch"});
  }
  {
    BuiltEntry e;
    e.name = "crc.png";
    e.data = "stored bytes";
    e.override_sizes = true;
    e.declared_compressed = e.data.size();
    e.declared_uncompressed = e.data.size();
    e.declared_crc = 12345;
    cases.push_back({"crc", e, "ZIP entry CRC mismatch"});
  }
  for (const Case& c : cases) {
    const fs::path stage = homes_.root() / (std::string("stage-") + c.label);
    EXPECT_EQ(extract_plain(write(ZipBuilder().add(c.entry), std::string(c.label) + ".zip"), stage), c.error)
        << c.label;
    // Without a transaction the unfinished output removes itself.
    EXPECT_FALSE(fs::exists(stage / c.entry.name)) << c.label;
  }
}

TEST_F(ZipExtraction, ChangedArchivesAndPlantedLinksAreRefused) {
  const std::string zip = write(ZipBuilder().file("d/a.png", "aaa").file("b.png", "bbb"));
  ZipArchive archive;
  std::string error;
  ASSERT_TRUE(load_zip_archive(zip, archive, error, {}));
  write(ZipBuilder().file("d/a.png", "aaaa").file("b.png", "bbb"));
  fs::create_directories(homes_.root() / "s1");
  EXPECT_FALSE(extract_archive_entries(zip, archive, (homes_.root() / "s1").string(), error, {}, nullptr, {}));
  EXPECT_EQ(error, "ZIP source changed during extraction");
  EXPECT_EQ(classify_zip_load_failure(error), ZipProbeStatus::not_ready);

  const std::string plain = write(ZipBuilder().file("d/a.png", "aaa").file("b.png", "bbb"), "p.zip");
  ASSERT_TRUE(load_zip_archive(plain, archive, error, {}));
  const fs::path outside = homes_.root() / "outside";
  fs::create_directories(outside);
  const fs::path s2 = homes_.root() / "s2";
  fs::create_directories(s2);
  fs::create_symlink(outside / "b.png", s2 / "b.png");
  fs::create_directory_symlink(outside, s2 / "d");
  EXPECT_FALSE(extract_archive_entries(plain, archive, s2.string(), error, {}, nullptr, {}));
  EXPECT_EQ(error, "ZIP directory path collision on target filesystem");
  fs::remove(s2 / "d");
  // A dangling link is taken as an existing name, never followed.
  EXPECT_FALSE(extract_archive_entries(plain, archive, s2.string(), error, {}, nullptr, {}));
  EXPECT_EQ(error, "cannot create extracted file exclusively: path already exists");
  EXPECT_TRUE(fs::is_empty(outside));
  std::ofstream(outside / "b.png") << "keep";
  fs::remove_all(s2 / "d");
  EXPECT_FALSE(extract_archive_entries(plain, archive, s2.string(), error, {}, nullptr, {}));
  EXPECT_EQ(error, "ZIP entry escapes extraction root");
  EXPECT_EQ(read_file(outside / "b.png"), "keep");

  EXPECT_TRUE(path_is_strictly_within_root("/a/b", "/a/b/c"));
  EXPECT_FALSE(path_is_strictly_within_root("/a/b", "/a/b"));
  EXPECT_FALSE(path_is_strictly_within_root("/a/b", "/a/bc"));
  EXPECT_FALSE(path_is_strictly_within_root("/a/b", "/a"));
}

TEST_F(ZipExtraction, OutputsAreRecordedInBatchesBeforeTheirData) {
  ZipBuilder builder;
  for (int i = 0; i < 70; ++i) builder.file("f" + std::to_string(i) + ".png", "data" + std::to_string(i));
  const std::string zip = write(builder);
  std::vector<std::string> points;
  const ZipExtractResult result =
      extract_zip_archive_to_managed_cache(zip, "many", {}, [&](const std::string& p) { points.push_back(p); });
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.image_paths.size(), 70u);
  std::vector<std::size_t> chunk_at;
  std::size_t precreated = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i] == "after_file_precreation") ++precreated;
    if (points[i] == "after_chunk_ownership") chunk_at.push_back(precreated);
    // No payload before its batch was handed to the journal.
    if (points[i] == "after_payload_chunk") {
      EXPECT_FALSE(chunk_at.empty());
    }
  }
  EXPECT_EQ(chunk_at, (std::vector<std::size_t>{32, 64, 70}));
}

TEST_F(ZipExtraction, DirectoryExtractionSwapsTheDestination) {
  const fs::path destination = homes_.root() / "dest";
  fs::create_directories(destination);
  std::ofstream(destination / "old.png") << "old";
  std::string error;
  ASSERT_TRUE(extract_zip_archive_to_directory(write(ZipBuilder().file("n/new.png", "new")), destination.string(), &error))
      << error;
  EXPECT_FALSE(fs::exists(destination / "old.png"));
  EXPECT_EQ(read_file(destination / "n" / "new.png"), "new");
  EXPECT_FALSE(extract_zip_archive_to_directory(write(ZipBuilder().file("../x.png", "x"), "bad.zip"),
                                                destination.string(), &error));
  EXPECT_EQ(error, "unsafe ZIP entry path");
  EXPECT_EQ(read_file(destination / "n" / "new.png"), "new");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(homes_.root())) names.push_back(entry.path().filename().string());
  for (const std::string& name : names) EXPECT_EQ(name.find(".zuvra-zip-"), std::string::npos) << name;

  std::string a;
  std::string b;
  ASSERT_TRUE(create_unique_sibling_directory((homes_.root() / "t").string(), ".zuvra-zip-stage", a, error));
  ASSERT_TRUE(create_unique_sibling_directory((homes_.root() / "t").string(), ".zuvra-zip-stage", b, error));
  EXPECT_NE(a, b);
  EXPECT_EQ(directory_rename_error_detail(std::make_error_code(std::errc::device_or_resource_busy)),
            "code=16, message='Device or resource busy'");
}

// Hostile and mutated archives through the whole managed road: each is
// refused with a sentence or extracted inside the cache; nothing ever
// appears outside the cache root, and no recovery data is left behind.
TEST_F(ZipExtraction, ZipExtractionRobustnessHostileArchivesStayInsideTheCache) {
  std::vector<std::string> archives;
  const auto hostile = [&](ZipBuilder builder) { archives.push_back(builder.bytes()); };
  hostile(ZipBuilder().file("../escape.png", "x"));
  hostile(ZipBuilder().file("/etc/absolute.png", "x"));
  hostile(ZipBuilder().file("a/../../escape.png", "x"));
  hostile(ZipBuilder().file("C:\\windows\\x.png", "x"));
  hostile(ZipBuilder().file("ok.png", "1").file("OK.png", "2"));
  {
    BuiltEntry bomb;
    bomb.name = "bomb.png";
    bomb.data = std::string(200000, 'b');
    bomb.method = 8;
    bomb.override_sizes = true;
    bomb.declared_compressed = ZipBuilder::deflate_raw(bomb.data).size();
    bomb.declared_uncompressed = 100;
    bomb.declared_crc = 0;
    hostile(ZipBuilder().add(bomb));
    BuiltEntry huge = bomb;
    huge.declared_uncompressed = 0xFFFFFFF0u;
    hostile(ZipBuilder().add(huge));
  }
  const std::string base = ZipBuilder().directory("d/").file("d/a.png", std::string(2000, 'a')).file("b.png", "bee", 0).bytes();
  std::mt19937 random(77);
  for (int round = 0; round < 150; ++round) {
    std::string mutated = base;
    for (int k = 0; k < 3; ++k) mutated[random() % mutated.size()] = static_cast<char>(random());
    archives.push_back(mutated);
  }
  for (std::size_t i = 0; i < base.size(); i += 3) archives.push_back(base.substr(0, i));

  const fs::path root = cache_root();
  const std::set<std::string> before = listing(homes_.root());
  const std::string zip = (homes_.root() / "in.zip").string();
  for (std::size_t i = 0; i < archives.size(); ++i) {
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << archives[i];
    const ZipExtractResult result = extract_zip_archive_to_managed_cache(zip, "case" + std::to_string(i), {});
    if (!result.ok) {
      EXPECT_FALSE(result.error.empty()) << i;
    }
    for (const std::string& image : result.image_paths) {
      EXPECT_TRUE(path_is_strictly_within_root(fs::weakly_canonical(root), fs::weakly_canonical(image))) << image;
    }
  }
  for (const std::string& path : listing(homes_.root())) {
    if (before.count(path) != 0 || path == zip) continue;
    EXPECT_TRUE(path_is_strictly_within_root(root, path)) << path;
    EXPECT_EQ(path.find(".zuvra-managed-zip-v1"), std::string::npos) << path;
  }
  ManagedZipCacheAccess access(root.string());
  EXPECT_FALSE(access.recovery_pending());
}

}  // namespace
}  // namespace dtf::zip

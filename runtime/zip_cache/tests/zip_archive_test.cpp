#include "runtime/zip_cache/zip_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/files/working_folder.h"
#include "runtime/zip_cache/cache_location.h"
#include "testing/runtime/zip_builder.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::zip {
namespace {

using testing::BuiltEntry;
using testing::ZipBuilder;

class ZipArchiveTest : public ::testing::Test {
 protected:
  std::string write(const ZipBuilder& builder, const std::string& name = "a.zip") {
    const std::string path = (dir_.path() / name).string();
    builder.write(path);
    return path;
  }
  std::string load_error(const std::string& path) {
    ZipArchive archive;
    std::string error;
    if (load_zip_archive(path, archive, error, {})) return "";
    return error;
  }
  dtf::testing::TempDir dir_;
};

TEST_F(ZipArchiveTest, LoadsFilesSkipsMetadataAndDirectories) {
  ZipBuilder builder;
  builder.directory("art/").file("art/one.png", std::string(5000, 'x')).file("two.png", "abc", 0);
  builder.file("__MACOSX/art/._one.png", "meta").file("art/.DS_Store", "meta");
  ZipArchive archive;
  std::string error;
  ASSERT_TRUE(load_zip_archive(write(builder), archive, error, {})) << error;
  EXPECT_EQ(archive.entry_count, 5u);
  ASSERT_EQ(archive.entries.size(), 2u);
  EXPECT_EQ(archive.entries[0].name, "art/one.png");
  EXPECT_EQ(archive.entries[0].central_index, 1u);
  EXPECT_EQ(archive.entries[0].compression_method, 8);
  EXPECT_EQ(archive.entries[1].name, "two.png");
  EXPECT_EQ(archive.total_uncompressed_size, 5003u);
}

TEST_F(ZipArchiveTest, RefusalTable) {
  struct Case {
    const char* label;
    ZipBuilder builder;
    const char* error;
  };
  std::vector<Case> cases;
  {
    ZipBuilder b;
    b.file("../evil.png", "x");
    cases.push_back({"traversal", b, "unsafe ZIP entry path"});
  }
  {
    ZipBuilder b;
    b.file("/abs.png", "x");
    cases.push_back({"absolute", b, "unsafe ZIP entry path"});
  }
  {
    BuiltEntry e;
    e.name = "a.bz2.png";
    e.data = "x";
    e.method = 12;
    ZipBuilder b;
    b.add(e);
    cases.push_back({"bzip2", b, "unsupported ZIP compression method"});
  }
  {
    BuiltEntry e;
    e.name = "__MACOSX/secret.png";
    e.data = "x";
    e.flags = 1;
    ZipBuilder b;
    b.add(e);
    cases.push_back({"encrypted metadata", b, "encrypted ZIP entries are not supported"});
  }
  {
    BuiltEntry e;
    e.name = "aes.png";
    e.data = "x";
    e.central_extra = std::string("\x01\x99\x07\x00\x02\x00\x41\x45\x03\x08\x00", 11);
    ZipBuilder b;
    b.add(e);
    cases.push_back({"winzip aes", b, "encrypted ZIP entries are not supported"});
  }
  {
    BuiltEntry e;
    e.name = "Photo.png";
    e.data = "x";
    e.override_local_name = true;
    e.local_name = "photo.png";
    ZipBuilder b;
    b.add(e);
    cases.push_back({"local name case", b, "local header filename does not match central directory"});
  }
  {
    BuiltEntry e;
    e.name = "a.png";
    e.data = "x";
    e.override_local_flags = true;
    e.local_flags = 0x0800;
    ZipBuilder b;
    b.add(e);
    cases.push_back({"local flags", b, "local header flags do not match central directory"});
  }
  {
    ZipBuilder b;
    b.file("a.png", "1").file("b.png", "2").file("c.png", "3").file("d.png", "4").declare_count(3);
    cases.push_back({"count", b, "ZIP entry count does not match central directory"});
  }
  {
    ZipBuilder b;
    b.file("A.png", "1").file("a.PNG", "2");
    cases.push_back({"collision", b, "ZIP entry path collision"});
  }
  {
    // Fifield-style bomb: several central entries over one local stream.
    ZipBuilder b;
    b.file("a.png", std::string(100000, 'a'));
    for (int i = 0; i < 3; ++i) {
      BuiltEntry e;
      e.name = std::string(1, static_cast<char>('b' + i)) + ".png";
      e.data = std::string(100000, 'a');
      e.method = 8;
      e.share_local_of = 0;
      b.add(e);
    }
    cases.push_back({"shared local", b, "local header filename does not match central directory"});
  }
  {
    // A stored entry whose data hold a complete second entry; both headers
    // agree with the central directory, but the bytes are used twice.
    BuiltEntry inner;
    inner.name = "inner.png";
    inner.data = std::string(4000, 'i');
    const std::string inner_zip = ZipBuilder().add(inner).bytes();
    const std::string inner_local = inner_zip.substr(0, 30 + inner.name.size() + inner.data.size());
    ZipBuilder b;
    b.file("outer.png", inner_local, 0);
    inner.share_local_of = 0;
    inner.share_offset_delta = 30 + 9;
    b.add(inner);
    cases.push_back({"overlap", b, "ZIP entries share or overlap their data"});
  }
  {
    BuiltEntry e;
    e.name = "bomb.png";
    e.data = std::string(1000, 'a');
    e.method = 8;
    e.override_sizes = true;
    e.declared_compressed = ZipBuilder::deflate_raw(e.data).size();
    e.declared_uncompressed = 0xFFFFFFF0u;
    e.declared_crc = 0;
    ZipBuilder b;
    b.add(e);
    cases.push_back({"declared ratio", b, "ZIP entry declares an impossible size"});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(load_error(write(c.builder, std::string(c.label) + ".zip")), c.error) << c.label;
  }
}

TEST_F(ZipArchiveTest, StreamedEntriesAndEmptyArchives) {
  BuiltEntry streamed;
  streamed.name = "s.png";
  streamed.data = "streamed data";
  streamed.method = 8;
  streamed.flags = 0x0008;
  streamed.zero_local_sizes = true;
  EXPECT_EQ(load_error(write(ZipBuilder().add(streamed), "s.zip")), "");
  BuiltEntry real = streamed;
  real.zero_local_sizes = false;
  EXPECT_EQ(load_error(write(ZipBuilder().add(real), "r.zip")), "");

  ZipArchive archive;
  std::string error;
  ASSERT_TRUE(load_zip_archive(write(ZipBuilder().directory("only/").directory("dirs/"), "d.zip"), archive, error, {}));
  EXPECT_TRUE(archive.entries.empty());
  EXPECT_EQ(archive.total_uncompressed_size, 0u);
  ASSERT_TRUE(load_zip_archive(write(ZipBuilder(), "e.zip"), archive, error, {})) << error;
  EXPECT_EQ(archive.entry_count, 0u);
}

TEST_F(ZipArchiveTest, TruncatedAndCommentedArchivesAreToldApart) {
  const std::string full = ZipBuilder().file("a.png", std::string(2000, 'z')).bytes();
  const std::string cut = (dir_.path() / "cut.zip").string();
  std::ofstream(cut, std::ios::binary) << full.substr(0, full.size() / 2);
  EXPECT_EQ(load_error(cut), "ZIP end record not found");
  EXPECT_EQ(classify_zip_load_failure("ZIP end record not found"), ZipProbeStatus::not_ready);
  EXPECT_EQ(load_error((dir_.path() / "missing.zip").string()), "cannot open ZIP");

  // An end record with a maximal comment, pointing at garbage.
  std::string broken(100, 'q');
  ZipBuilder::put32(broken, 0x06054B50);
  for (int i = 0; i < 4; ++i) ZipBuilder::put16(broken, i < 2 ? 0 : 5);
  ZipBuilder::put32(broken, 999);
  ZipBuilder::put32(broken, 7);
  ZipBuilder::put16(broken, 65535);
  broken += std::string(65535, 'c');
  const std::string commented = (dir_.path() / "commented.zip").string();
  std::ofstream(commented, std::ios::binary) << broken;
  EXPECT_EQ(load_error(commented), "invalid ZIP central directory: invalid format");
  EXPECT_EQ(classify_zip_load_failure("invalid ZIP central directory: invalid format"), ZipProbeStatus::invalid);
  EXPECT_EQ(classify_zip_load_failure("cannot open ZIP now"), ZipProbeStatus::invalid);
  EXPECT_EQ(classify_zip_load_failure(""), ZipProbeStatus::invalid);
}

TEST_F(ZipArchiveTest, CancelledLoadSaysSo) {
  ZipArchive archive;
  std::string error;
  EXPECT_FALSE(load_zip_archive(write(ZipBuilder().file("a.png", "x")), archive, error, [] { return true; }));
  EXPECT_EQ(error, "ZIP import cancelled while checking archive entries.");
}

TEST_F(ZipArchiveTest, FreeSpaceBoundaryAndProbe) {
  std::string error;
  EXPECT_TRUE(ensure_extraction_space(dir_.path().string(), 0, error));
  EXPECT_FALSE(ensure_extraction_space(dir_.path().string(), ~0ull, error));
  EXPECT_NE(error.find("not enough disk space for ZIP extraction: required 18446744073709551615 bytes"),
            std::string::npos);
  EXPECT_FALSE(ensure_extraction_space((dir_.path() / "no" / "such").string(), 1, error));
  EXPECT_EQ(error.rfind("cannot determine free space for ZIP extraction: ", 0), 0u);

  dtf::testing::TempUserHomes homes;
  const std::string zip = write(ZipBuilder().file("a.png", "x"), "IMAGES.Zip");
  const ZipProbeResult ready = probe_zip_archive_ready(zip);
  EXPECT_EQ(ready.status, 0) << ready.message;
  EXPECT_EQ(ready.message, "ok");
  EXPECT_EQ(probe_zip_archive_ready(zip + ".part").message, "not a ZIP archive");

  // A working folder whose area cannot be made: no root, no fallback.
  const std::filesystem::path blocked = dir_.path() / "blocked";
  std::ofstream((dir_.path() / "blocked").string()) << "file, not a folder";
  configure_working_folder_for_session(blocked.string());
  EXPECT_EQ(managed_import_cache_root(), "");
  const ZipProbeResult no_root = probe_zip_archive_ready(zip);
  EXPECT_EQ(no_root.status, 2);
  EXPECT_EQ(no_root.message, "Managed import cache root is unavailable");
  configure_working_folder_for_session("");
}

TEST(ManagedImportCacheLocation, RootAndNames) {
  dtf::testing::TempUserHomes homes;
  const std::string root = managed_import_cache_root();
  EXPECT_EQ(std::filesystem::path(root).filename(), "managed_imports");
  EXPECT_TRUE(std::filesystem::is_directory(root));
  configure_working_folder_for_session(homes.working_folder().string());
  std::filesystem::create_directories(homes.working_folder());
  EXPECT_EQ(managed_import_cache_root(), (homes.working_folder() / "ZUVRA-work" / "managed_imports").string());
  configure_working_folder_for_session("");

  EXPECT_EQ(managed_import_cache_dir_name_for_fingerprint("/in/a b.zip|1024|1700000000"),
            "zip__in_a_b_zip_1024_1700000000");
  EXPECT_EQ(managed_import_cache_dir_name_for_fingerprint(""), "zip_archive");
  EXPECT_EQ(managed_import_cache_dir_name_for_fingerprint("a/b"), managed_import_cache_dir_name_for_fingerprint("a.b"));
  EXPECT_EQ(managed_import_cache_dir_name_for_fingerprint("../../x"), "zip_______x");
}

// Every single-byte change, truncation and splice of a small valid archive
// either loads to sane entries or is refused with a sentence; never a
// crash, and never a name that could leave the extraction folder.
TEST(ZipArchiveRobustness, MutatedArchivesLoadSafelyOrAreRefused) {
  dtf::testing::TempDir dir;
  ZipBuilder builder;
  builder.directory("d/").file("d/a.png", std::string(3000, 'a') + "tail").file("b.png", "bee", 0);
  BuiltEntry streamed;
  streamed.name = "s.png";
  streamed.data = "streamed";
  streamed.method = 8;
  streamed.flags = 0x0008;
  streamed.zero_local_sizes = true;
  builder.add(streamed);
  const std::string original = builder.bytes();
  const std::string path = (dir.path() / "m.zip").string();
  std::mt19937 random(1234);
  const auto check = [&](const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ZipArchive archive;
    std::string error;
    if (!load_zip_archive(path, archive, error, {})) {
      EXPECT_FALSE(error.empty());
      return;
    }
    for (const ZipEntry& e : archive.entries) {
      const std::filesystem::path p(e.name);
      EXPECT_TRUE(p.is_relative()) << e.name;
      for (const auto& part : p) EXPECT_NE(part, "..") << e.name;
      EXPECT_EQ(e.name.find('\\'), std::string::npos);
    }
  };
  for (std::size_t i = 0; i < original.size(); ++i) {
    for (const unsigned char value : {0x00, 0xFF, 0x2F, 0x2E}) {
      std::string mutated = original;
      mutated[i] = static_cast<char>(value);
      check(mutated);
    }
    check(original.substr(0, i));
  }
  for (int round = 0; round < 300; ++round) {
    std::string mutated = original;
    for (int k = 0; k < 4; ++k) mutated[random() % mutated.size()] = static_cast<char>(random());
    check(mutated);
  }
  // A tiny archive that claims an entry of 2^62 bytes.
  BuiltEntry huge;
  huge.name = "huge.png";
  huge.data = "x";
  huge.method = 0;
  huge.override_sizes = true;
  huge.declared_compressed = 1;
  huge.declared_uncompressed = 1ull << 62;
  check(ZipBuilder().add(huge).bytes());
}

}  // namespace
}  // namespace dtf::zip

#include "runtime/zip_cache/zip_entry_names.h"

#include <gtest/gtest.h>

#include "testing/runtime/zip_builder.h"
#include "runtime/zip_cache/zip_archive.h"

namespace dtf::zip {
namespace {

DecodedZipName decode(const std::string& bytes, bool flag = false, const std::string& extra = {}) {
  return decode_zip_name_to_utf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), flag,
                                 extra.empty() ? nullptr : reinterpret_cast<const unsigned char*>(extra.data()),
                                 extra.size());
}

LegacyNameCandidate legacy(const std::string& bytes, bool windows) {
  return decode_legacy_name_candidate(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), windows);
}

TEST(ZipEntryNames, LegacyNamesPickTheMorePlausibleCodePage) {
  const std::string cp866_foto = "\x94\xAE\xE2\xAE.png";  // "Фото.png" in CP866
  EXPECT_EQ(legacy(cp866_foto, false).score, 48);
  EXPECT_EQ(legacy(cp866_foto, true).score, 17);
  const DecodedZipName foto = decode(cp866_foto, /*flag=*/true);
  EXPECT_EQ(foto.utf8, "Фото.png");
  EXPECT_FALSE(foto.from_unicode_path);

  const std::string cp1251_privet = "\xCF\xF0\xE8\xE2\xE5\xF2.png";  // "Привет.png" in Windows-1251
  EXPECT_EQ(legacy(cp1251_privet, true).score, 70);
  EXPECT_EQ(legacy(cp1251_privet, false).score, 41);
  EXPECT_EQ(decode(cp1251_privet).utf8, "Привет.png");

  EXPECT_EQ(legacy("\x98", true).utf8, "\xEF\xBF\xBD");  // unassigned byte
  EXPECT_EQ(decode("plain/name.png").utf8, "plain/name.png");
  EXPECT_EQ(decode("").utf8, "");
}

TEST(ZipEntryNames, UnicodePathFieldOnlyForInvalidUtf8WithMatchingCrc) {
  const std::string valid = "photo.png";
  EXPECT_EQ(decode(valid, false, testing::ZipBuilder::unicode_path_extra(valid, "other.png")).utf8, "photo.png");

  const std::string invalid = "\x94\xAE\xE2\xAE.png";
  const DecodedZipName good = decode(invalid, false, testing::ZipBuilder::unicode_path_extra(invalid, "Фото-u.png"));
  EXPECT_TRUE(good.from_unicode_path);
  EXPECT_EQ(good.utf8, "Фото-u.png");

  const std::string bad_then_good = testing::ZipBuilder::unicode_path_extra(invalid, "wrong.png", false) +
                                    testing::ZipBuilder::unicode_path_extra(invalid, "second.png");
  EXPECT_EQ(decode(invalid, false, bad_then_good).utf8, "second.png");
  const DecodedZipName bad_only = decode(invalid, false, testing::ZipBuilder::unicode_path_extra(invalid, "x", false));
  EXPECT_FALSE(bad_only.from_unicode_path);
  EXPECT_EQ(bad_only.utf8, "Фото.png");
  // A record that claims more data than the field holds ends the walk.
  const std::string truncated("\x75\x70\xFF\x00\x01", 5);
  EXPECT_FALSE(decode(invalid, false, truncated).from_unicode_path);
}

TEST(ZipEntryNames, StrictUtf8) {
  const auto valid = [](const std::string& s) {
    return is_valid_utf8_bytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  EXPECT_TRUE(valid(""));
  EXPECT_TRUE(valid("\xD0\x96"));
  EXPECT_FALSE(valid("\xC0\xAF"));          // overlong
  EXPECT_FALSE(valid("\xE0\x80\xAF"));      // overlong
  EXPECT_FALSE(valid("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(valid("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(valid("\xE2\x82"));          // cut off
}

struct SanitizeCase {
  const char* name;
  bool directory;
  const char* expected;  // null: rejected
};

TEST(ZipEntryNames, SanitizeTable) {
  const SanitizeCase cases[] = {
      {"dir\\sub\\a.png", false, "dir/sub/a.png"},
      {"../a.png", false, nullptr},
      {"a/../../b.png", false, nullptr},
      {"a/./b.png", false, nullptr},
      {"a//b.png", false, nullptr},
      {"/a.png", false, nullptr},
      {"\\a.png", false, nullptr},
      {"/etc/passwd", false, nullptr},
      {"C:a.png", false, nullptr},
      {"c:\\windows\\a.png", false, nullptr},
      {"a:b.png", false, nullptr},
      {"report /a.png", false, nullptr},
      {"name.", false, nullptr},
      {"CON.png", false, nullptr},
      {"lpt9", false, nullptr},
      {"com\xC2\xB9.txt", false, nullptr},
      {"a\x01.png", false, nullptr},
      {"a?.png", false, nullptr},
      {"con1.png", false, "con1.png"},
      {"console.png", false, "console.png"},
      {"com0.png", false, "com0.png"},
      {"folder/", false, nullptr},
      {"folder/", true, "folder"},
      {"/", true, nullptr},
      {"", false, nullptr},
      {"..", false, nullptr},
      {"..\\..\\x", false, nullptr},
  };
  for (const SanitizeCase& c : cases) {
    std::filesystem::path path;
    std::string text;
    const bool ok = sanitize_zip_relative_path(c.name, c.directory, path, text);
    if (c.expected == nullptr) {
      EXPECT_FALSE(ok) << c.name;
    } else {
      ASSERT_TRUE(ok) << c.name;
      EXPECT_EQ(text, c.expected);
      EXPECT_EQ(path.generic_string(), c.expected);
      EXPECT_TRUE(path.is_relative());
    }
  }
}

TEST(ZipEntryNames, MetadataPaths) {
  EXPECT_TRUE(should_skip_zip_metadata_path_utf8("__macosx/photo.png"));
  EXPECT_TRUE(should_skip_zip_metadata_path_utf8("x/.DS_STORE"));
  EXPECT_TRUE(should_skip_zip_metadata_path_utf8("x\\._photo.png"));
  EXPECT_FALSE(should_skip_zip_metadata_path_utf8("x/_photo.png"));
  EXPECT_FALSE(should_skip_zip_metadata_path_utf8("x/.photo.png"));
}

TEST(ZipEntryNames, CollisionTable) {
  const auto entry = [](std::string name, bool directory) {
    ZipEntry e;
    e.name = std::move(name);
    e.is_directory = directory;
    return e;
  };
  struct Case {
    std::vector<ZipEntry> entries;
    const char* error;  // null: accepted
  };
  const Case cases[] = {
      {{entry("A.png", false), entry("a.PNG", false)}, "ZIP entry path collision"},
      {{entry("Dir/a.png", false), entry("dir/b.png", false)}, "ZIP directory path collision"},
      {{entry("a", false), entry("a/b.png", false)}, "ZIP file path conflicts with a child entry"},
      {{entry("x", true), entry("x", false)}, "ZIP entry path collision"},
      {{entry("Dir", true), entry("dir/a.png", false)}, "ZIP directory path collision"},
      {{entry("\xC3\xA9.png", false), entry("e\xCC\x81.png", false)}, nullptr},
      {{entry("d", true), entry("d/a.png", false), entry("d/b.png", false)}, nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    const bool ok = validate_zip_entry_path_collisions(c.entries, error);
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.error);
    }
  }
}

}  // namespace
}  // namespace dtf::zip

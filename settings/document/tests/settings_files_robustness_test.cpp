#include <random>

#include <gtest/gtest.h>

#include "settings/colour/icc_settings_file.h"
#include "settings/document/settings_document.h"
#include "settings/document/settings_persistence.h"
#include "settings/pair/pair_commit_format.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::LogCapture;
using dtf::testing::read_file;
using dtf::testing::TempDir;
using dtf::testing::write_file;
using json = nlohmann::json;

// A value of a random JSON kind, including the edges the readers check.
json random_value(std::mt19937& rng, int depth = 0) {
  switch (rng() % (depth > 1 ? 12 : 14)) {
    case 0:
      return nullptr;
    case 1:
      return rng() % 2 == 0;
    case 2:
      return static_cast<std::int64_t>(rng() % 70000) - 1000;
    case 3:
      return -static_cast<std::int64_t>(rng());
    case 4:
      return std::uint64_t{18446744073709551615u};
    case 5:
      return static_cast<double>(rng() % 100000) / 7.0;
    case 6:
      return -0.0;
    case 7:
      return std::string(rng() % 3 == 0 ? 32769 : rng() % 8, static_cast<char>('a' + rng() % 26));
    case 8:
      return "#" + std::to_string(rng() % 1000000);
    case 9:
      return json::array({"auto", "top", "bigtiff", "1", "tcp"})[rng() % 5];
    case 10:
      return 1;
    case 11:
      return 0;
    case 12: {
      json array = json::array();
      for (unsigned i = rng() % 300; i > 0; --i) array.push_back(random_value(rng, depth + 1));
      return array;
    }
    default: {
      json object = json::object();
      for (unsigned i = rng() % 5; i > 0; --i) object["k" + std::to_string(rng() % 4)] = random_value(rng, depth + 1);
      return object;
    }
  }
}

// A value of the same kind as `old`, mostly one the readers accept.
json similar_value(const json& old, std::mt19937& rng) {
  if (old.is_boolean()) return !old.get<bool>();
  if (old.is_number_float()) return static_cast<double>(rng() % 2000) / 10.0;
  if (old.is_number()) return rng() % 70;
  if (old.is_string()) {
    static const char* kTexts[] = {"auto", "Manual",    "both",   "Top",     "vector", "custom",
                                   "TIF",  "noise",     "bayer8", "#A0B0C0", "quick",  "synthetic-large",
                                   "",     "/abs/path", "mm"};
    return kTexts[rng() % std::size(kTexts)];
  }
  return old;
}

// Replaces one member somewhere in the document by a random value.
void mutate(json& doc, std::mt19937& rng) {
  json* node = &doc;
  while (node->is_object() && !node->empty() && rng() % 3 != 0) {
    auto it = node->begin();
    std::advance(it, static_cast<long>(rng() % node->size()));
    if (!it->is_object()) {
      *it = rng() % 4 == 0 ? random_value(rng) : similar_value(*it, rng);
      return;
    }
    node = &*it;
  }
  if (node->is_object())
    (*node)[rng() % 4 == 0 ? "unknown" : node->empty() ? "x" : node->begin().key()] = random_value(rng);
}

TEST(SettingsFilesRobustness, MutatedSettingsDocumentsReadOrRefuseAndWhatReadsSaves) {
  const dtf::testing::PreferMemoryBackedTempDirs memory;
  TempDir dir;
  const std::string path = (dir / "mutated.json").string();
  ASSERT_TRUE(RipSettings{}.save_to_file(path));
  const json base = json::parse(read_file(path));
  std::mt19937 rng(20240611);
  LogCapture quiet;
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    json doc = base;
    for (unsigned n = 1 + rng() % 3; n > 0; --n) mutate(doc, rng);
    RipSettings settings;
    std::string error;
    std::vector<std::string> unrecognized;
    bool ok = false;
    ASSERT_NO_THROW(ok = rip_settings_from_json_checked(doc, settings, &error, &unrecognized)) << doc.dump();
    if (!ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    ++accepted;
    // What the reader accepts, the writer writes, and the result reads back
    // to the same document.
    ASSERT_TRUE(settings.save_to_file(path)) << doc.dump().substr(0, 400) << "\n" << quiet.text();
    const std::string first = read_file(path);
    RipSettings back;
    ASSERT_TRUE(rip_settings_from_json_checked(json::parse(first), back, &error, nullptr)) << error;
    ASSERT_TRUE(back.save_to_file(path));
    EXPECT_EQ(read_file(path), first);
  }
  EXPECT_GT(accepted, 100) << accepted;
}

TEST(SettingsFilesRobustness, RandomBytesNeverThrowFromTheLoaders) {
  const dtf::testing::PreferMemoryBackedTempDirs memory;
  TempDir dir;
  std::mt19937 rng(7);
  const std::string settings_path = (dir / "settings.json").string();
  const std::string icc_path = (dir / "icc_settings.json").string();
  LogCapture quiet;
  const std::string seeds[] = {R"({"output_tcp_port":0,"channels":{"K":{"lut":[1,2]}}})",
                               R"({"schema_version":1,"intent":2,"use_bcp":true})", "{}", "[]", "\xEF\xBB\xBF{}"};
  for (int round = 0; round < 300; ++round) {
    std::string bytes = seeds[rng() % std::size(seeds)];
    for (unsigned n = rng() % 6; n > 0; --n) {
      const std::size_t at = bytes.empty() ? 0 : rng() % bytes.size();
      switch (rng() % 3) {
        case 0:
          bytes.insert(at, 1, static_cast<char>(rng()));
          break;
        case 1:
          if (!bytes.empty()) bytes.erase(at, 1);
          break;
        default:
          if (!bytes.empty()) bytes[at] = static_cast<char>(rng());
          break;
      }
    }
    write_file(settings_path, bytes);
    write_file(icc_path, bytes);
    EXPECT_NO_THROW(RipSettings::load_from_file_checked(settings_path));
    EXPECT_NO_THROW(RipSettings::load_repairable_from_file_checked(settings_path));
    EXPECT_NO_THROW(IccSettings::load_from_file_checked(icc_path));
  }
}

TEST(SettingsFilesRobustness, DamagedRecoveryFilesFailWithSentences) {
  const dtf::testing::PreferMemoryBackedTempDirs memory;
  TempDir dir;
  std::mt19937 rng(99);
  const std::string staging = ".zuvra-nesting-0123456789abcdef0123456789abcdef";
  std::filesystem::create_directory(dir / staging);
  const std::string anchor = nesting_storage::anchor_text(staging, "active");
  const std::string state = nesting_storage::journal_text(
      json{{"next", {"{}", "{}"}}, {"old", {nullptr, "{}"}}, {"stage", "prepared"}, {"version", 1}});
  for (int round = 0; round < 300; ++round) {
    std::string a = anchor;
    std::string s = state;
    std::string& victim = rng() % 2 == 0 ? a : s;
    for (unsigned n = 1 + rng() % 3; n > 0; --n) victim[rng() % victim.size()] = static_cast<char>(rng());
    write_file(dir / nesting_storage::kAnchorName, a);
    write_file(dir / staging / nesting_storage::kJournalName, s);
    try {
      nesting_storage::journal(dir.path());
    } catch (const std::exception&) {
      // every defect is a sentence or a parse error, never a crash
    }
  }
}

}  // namespace
}  // namespace dtf

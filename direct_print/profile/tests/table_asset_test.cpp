#include "direct_print/profile/table_asset.h"

#include <gtest/gtest.h>

#include "direct_print/profile/profile_files_internal.h"
#include "direct_print/profile/profile_parsers_internal.h"
#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using namespace dtf::testing;
using nlohmann::json;

const std::string T = "/eclosion_engine/interhead_rank_table";
const std::string kRankPath = "profile.eclosion_engine.interhead_rank_table";

// Loads the changed reference profile and asks it for its ranks.
std::string rank_error(DirectPrintProfileFixture& f) {
  const ProfileLoadResult loaded = f.load();
  if (!loaded.profile) return "load failed: " + loaded.error;
  std::string error = "untouched";
  const auto ranks = load_direct_print_interhead_ranks(*loaded.profile, error);
  if (ranks) return error == "untouched" ? "" : "error changed on success";
  return error;
}

std::string le32(std::int32_t v) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> shift) & 0xFF));
  return out;
}

// Puts `value` at cell `index` of the rank file and refreshes the digests.
std::function<void(DirectPrintProfileFixture&)> rank_value(std::size_t index, std::int32_t value) {
  return [=](DirectPrintProfileFixture& f) {
    f.data_file(reference::kInterheadRankPath).replace(4 * index, 4, le32(value));
    reference::refresh_digests(f.files());
  };
}

class InterheadRanks : public ::testing::TestWithParam<ProfileMutationCase> {};

TEST_P(InterheadRanks, AnswerWithTheirMessages) {
  DirectPrintProfileFixture f;
  GetParam().mutate(f);
  EXPECT_EQ(rank_error(f), GetParam().error);
}

const ProfileMutationCase kRankCases[] = {
    {"reference_table", [](DirectPrintProfileFixture&) {}, ""},
    {"rank_254", rank_value(5, 254), ""},
    {"rank_255", rank_value(5, 255),
     kRankPath + ": a three-grade seam rank is outside the supported range 0 through 254"},
    {"rank_minus_one", rank_value(16383, -1),
     kRankPath + ": a three-grade seam rank is outside the supported range 0 through 254"},
    {"absent_declaration", erase_at(T),
     kRankPath + ": required object is missing or has the wrong type"},
    {"two_tables_of_8192",
     [](DirectPrintProfileFixture& f) {
       f.set(T + "/tables", json::array({{{"name", "a"}, {"int32_count", 8192}, {"sha256", ""}},
                                         {{"name", "b"}, {"int32_count", 8192}, {"sha256", ""}}}));
       reference::refresh_digests(f.files());
     },
     kRankPath + ": the three-grade seam requires one 128 by 128 ordered rank table"},
    {"table_of_another_name",
     [](DirectPrintProfileFixture& f) { f.set(T + "/tables/0/name", "ranks"); },
     kRankPath + ": the three-grade seam requires one 128 by 128 ordered rank table"},
    {"normalised_relative_path", set_at(T + "/relative_path", "tables/../tables/./interhead_rank_128x128.bin"), ""},
    {"parent_element", set_at(T + "/relative_path", "../seam.bin"),
     kRankPath + ".relative_path: must stay inside the profile directory"},
    {"climbs_after_subfolder", set_at(T + "/relative_path", "a/../../seam.bin"),
     kRankPath + ".relative_path: must stay inside the profile directory"},
    {"absolute_path", set_at(T + "/relative_path", "/tmp/seam.bin"),
     kRankPath + ".relative_path: must be a non-empty relative path"},
    {"upper_case_digest",
     [](DirectPrintProfileFixture& f) {
       std::string sha = f.at(T + "/sha256").get<std::string>();
       for (char& c : sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
       f.set(T + "/sha256", sha);
     },
     kRankPath + ".sha256: expected lowercase SHA-256"},
    {"duplicate_table_name",
     [](DirectPrintProfileFixture& f) {
       f.set(T + "/tables", json::array({{{"name", "a"}, {"int32_count", 8192}, {"sha256", std::string(64, 'a')}},
                                         {{"name", "a"}, {"int32_count", 8192}, {"sha256", std::string(64, 'a')}}}));
     },
     kRankPath + ".tables[1].name: duplicate table name"},
    {"count_zero", set_at(T + "/tables/0/int32_count", 0), kRankPath + ".tables[0].int32_count: integer is out of range"},
    {"no_tables", set_at(T + "/tables", json::array()), kRankPath + ".tables: expected non-empty array"},
    {"wrong_format", set_at(T + "/format", "big-endian-int32-concat-v1"),
     kRankPath + ".format: unsupported Direct Print table asset format"},
    {"unknown_key", set_at(T + "/comment", "x"), kRankPath + ".comment: unknown key"},
    {"one_byte_longer",
     [](DirectPrintProfileFixture& f) {
       f.data_file(reference::kInterheadRankPath).push_back('\0');
       reference::refresh_digests(f.files());
     },
     kRankPath + ".relative_path: asset byte size does not match table declarations"},
    {"one_byte_shorter",
     [](DirectPrintProfileFixture& f) { f.data_file(reference::kInterheadRankPath).pop_back(); },
     kRankPath + ".relative_path: asset byte size does not match table declarations"},
    {"whole_file_digest",
     [](DirectPrintProfileFixture& f) { f.data_file(reference::kInterheadRankPath)[0] ^= 1; },
     kRankPath + ".sha256: asset SHA-256 mismatch"},
    {"table_digest", set_at(T + "/tables/0/sha256", std::string(64, '0')),
     kRankPath + ".tables[0].sha256: table SHA-256 mismatch"},
    {"huge_claim_small_file", set_at(T + "/tables/0/int32_count", 4294967295u),
     kRankPath + ".relative_path: asset byte size does not match table declarations"},
};

INSTANTIATE_TEST_SUITE_P(Cases, InterheadRanks, ::testing::ValuesIn(kRankCases), profile_mutation_case_name);

TEST(InterheadRanks, HoldTheTableInFileOrder) {
  DirectPrintProfileFixture f;
  const ProfileLoadResult loaded = f.load();
  ASSERT_TRUE(loaded.profile) << loaded.error;
  std::string error;
  const auto ranks = load_direct_print_interhead_ranks(*loaded.profile, error);
  ASSERT_TRUE(ranks) << error;
  ASSERT_EQ(ranks->size(), kInterheadRankCount);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      ASSERT_EQ((*ranks)[static_cast<std::size_t>(y * 128 + x)], reference::reference_interhead_rank(x, y));
    }
  }
}

TEST(InterheadRanks, ProfileChangedOnDiskAfterLoadingIsRefused) {
  DirectPrintProfileFixture f;
  const ProfileLoadResult loaded = f.load();
  ASSERT_TRUE(loaded.profile) << loaded.error;
  write_file(f.last_path(), read_file(f.last_path()) + "\n");
  std::string error;
  EXPECT_FALSE(load_direct_print_interhead_ranks(*loaded.profile, error));
  EXPECT_EQ(error, kRankPath + ": the selected Direct Print profile changed before opening the three-grade seam asset");

  DirectPrintProfile unloaded = *loaded.profile;
  unloaded.document_sha256.clear();
  EXPECT_FALSE(load_direct_print_interhead_ranks(unloaded, error));
  EXPECT_EQ(error, kRankPath + ": the selected Direct Print profile changed before opening the three-grade seam asset");
}

TEST(InterheadRanks, AssetLinkedOutOfTheProfileFolderIsRefused) {
  DirectPrintProfileFixture f;
  const ProfileLoadResult loaded = f.load();
  ASSERT_TRUE(loaded.profile) << loaded.error;
  const auto folder = f.last_path().parent_path();
  const auto asset = folder / reference::kInterheadRankPath;
  const auto outside = f.root() / "outside.bin";
  std::filesystem::rename(asset, outside);
  std::filesystem::create_symlink(outside, asset);
  std::string error;
  EXPECT_FALSE(load_direct_print_interhead_ranks(*loaded.profile, error));
  EXPECT_EQ(error, kRankPath + ".relative_path: must stay inside the profile directory");

  // A link that stays inside the folder is fine.
  std::filesystem::remove(asset);
  std::filesystem::rename(outside, folder / "tables" / "real.bin");
  std::filesystem::create_symlink("real.bin", asset);
  EXPECT_TRUE(load_direct_print_interhead_ranks(*loaded.profile, error)) << error;

  std::filesystem::remove(asset);
  EXPECT_FALSE(load_direct_print_interhead_ranks(*loaded.profile, error));
  EXPECT_EQ(error, kRankPath + ".relative_path: asset cannot be opened: " + asset.string());
}

TEST(TableAsset, StoresTheNormalFormAndHandsOutTheBytes) {
  DirectPrintProfileFixture f;
  f.set(T + "/relative_path", "tables/./x/../interhead_rank_128x128.bin");
  const auto path = f.write();
  std::string bytes;
  const DirectPrintAssetSpec spec =
      profile_detail::asset_spec(f.at(T), "p", path, &bytes);
  EXPECT_EQ(spec.relative_path, "tables/interhead_rank_128x128.bin");
  EXPECT_EQ(spec.format, "little-endian-int32-concat-v1");
  ASSERT_EQ(spec.tables.size(), 1u);
  EXPECT_EQ(spec.tables[0].int32_count, 16384u);
  EXPECT_EQ(bytes, f.data_file(reference::kInterheadRankPath));
}

}  // namespace
}  // namespace dtf::direct_print

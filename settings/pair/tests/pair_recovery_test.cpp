#include "settings/pair/pair_recovery.h"

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf::nesting_storage {
namespace {

using dtf::testing::read_file;
using dtf::testing::TempDir;
using dtf::testing::thrown_message;
using dtf::testing::write_file;
using json = nlohmann::json;

constexpr const char* kStaging = ".zuvra-nesting-0123456789abcdef0123456789abcdef";
const std::string kOld0 = R"({"doc":"old0"})";
const std::string kOld1 = R"({"doc":"old1"})";
const std::string kNew0 = R"({"doc":"new0"})";
const std::string kNew1 = R"({"doc":"new1"})";

// A settings folder holding an interrupted commit, built by hand.
class PairRecoveryTest : public ::testing::Test {
 protected:
  fs::path folder() const { return dir_.path(); }
  fs::path staging() const { return dir_ / kStaging; }
  fs::path live(int i) const { return dir_ / kPairDocumentNames[static_cast<std::size_t>(i)]; }

  json state(const char* stage) const {
    return json{{"next", {kNew0, kNew1}}, {"old", {kOld0, kOld1}}, {"stage", stage}, {"version", 1}};
  }

  // Staging folder, anchor and journal as the commit writes them once both
  // documents are staged.
  void stage(const char* anchor_stage, const json& journal_state) {
    fs::create_directory(staging());
    write_file(staging() / "new0", kNew0);
    write_file(staging() / "new1", kNew1);
    write_file(staging() / kJournalName, journal_text(journal_state));
    write_file(folder() / kAnchorName, anchor_text(kStaging, anchor_stage));
  }

  void expect_no_commit_files() const {
    EXPECT_FALSE(fs::exists(folder() / kAnchorName));
    EXPECT_FALSE(fs::exists(staging()));
    for (const auto& entry : fs::directory_iterator(folder())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == kPairDocumentNames[0] || name == kPairDocumentNames[1]) << name;
    }
  }

  TempDir dir_;
};

TEST_F(PairRecoveryTest, NoAnchorLeavesAnOrphanedStagingFolderAlone) {
  fs::create_directory(staging());
  write_file(staging() / "stray", "x");
  recover(folder(), {});
  EXPECT_TRUE(fs::exists(staging() / "stray"));
}

TEST_F(PairRecoveryTest, PendingAllocatingAnchorIsPublishedThenDiscarded) {
  fs::create_directory(staging());
  write_file(folder() / (std::string(kAnchorName) + ".next"), anchor_text(kStaging, "allocating"));
  write_file(live(0), kOld0);
  recover(folder(), {});
  expect_no_commit_files();
  EXPECT_EQ(read_file(live(0)), kOld0);
}

TEST_F(PairRecoveryTest, PendingActiveAnchorOverAllocatingIsTreatedAsAllocating) {
  write_file(live(0), kOld0);
  write_file(live(1), kOld1);
  stage("allocating", state("prepared"));
  write_file(folder() / (std::string(kAnchorName) + ".next"), anchor_text(kStaging, "active"));
  recover(folder(), {});
  expect_no_commit_files();
  EXPECT_EQ(read_file(live(0)), kOld0);
  EXPECT_EQ(read_file(live(1)), kOld1);
}

TEST_F(PairRecoveryTest, WritesCutShortByACrashDoNotBlockTheFolder) {
  // A writer's atomic write into the staging folder, and the candidate's
  // content write beside the target, each interrupted.
  write_file(live(0), kOld0);
  write_file(live(1), kOld1);
  stage("allocating", state("prepared"));
  fs::remove(staging() / kJournalName);
  write_file(staging() / "new1.tmp.4242.99.0.0", "{\"doc\":");
  write_file(folder() / "unrelated.tmp.1", "x");
  recover(folder(), {});
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_TRUE(fs::exists(folder() / "unrelated.tmp.1"));
  fs::remove(folder() / "unrelated.tmp.1");
  expect_no_commit_files();

  stage("active", state("committed"));
  write_file(live(0), kNew0);
  write_file(live(1), kNew1);
  write_file(folder() / (std::string(kStaging) + ".metadata0-data.tmp.4242.99.1.0"), "{\"do");
  recover(folder(), {});
  expect_no_commit_files();
}

TEST_F(PairRecoveryTest, PendingActiveWithoutAnchorIsRetained) {
  fs::create_directory(staging());
  const fs::path pending = folder() / (std::string(kAnchorName) + ".next");
  write_file(pending, anchor_text(kStaging, "active"));
  EXPECT_EQ(thrown_message([&] { recover(folder(), {}); }),
            "Unpublished active recovery metadata has no original anchor; it was retained.");
  EXPECT_TRUE(fs::exists(pending));
  write_file(pending, R"({"directory":"x"})");
  EXPECT_EQ(thrown_message([&] { recover(folder(), {}); }),
            "Unpublished settings recovery metadata is incomplete. Preserved path: " + pending.string());
}

TEST_F(PairRecoveryTest, RollBackAfterFirstDocumentWasPublished) {
  // Document 0 claimed and replaced; document 1 untouched.
  stage("active", state("prepared"));
  write_file(staging() / "old0", kOld0);
  write_file(live(0), kNew0);
  write_file(live(1), kOld1);
  std::vector<std::string> steps;
  recover(folder(), [&](const char* step) { steps.push_back(step); });
  EXPECT_EQ(steps, (std::vector<std::string>{"before_rollback_first", "after_rollback_first", "before_cleanup"}));
  EXPECT_EQ(read_file(live(0)), kOld0);
  EXPECT_EQ(read_file(live(1)), kOld1);
  expect_no_commit_files();
}

TEST_F(PairRecoveryTest, RollBackWithoutPreviousDocumentLeavesItAbsent) {
  json without_previous = state("prepared");
  without_previous["old"][0] = nullptr;
  stage("active", without_previous);
  write_file(live(0), kNew0);
  write_file(live(1), kOld1);
  recover(folder(), {});
  EXPECT_FALSE(fs::exists(live(0)));
  EXPECT_EQ(read_file(live(1)), kOld1);
  expect_no_commit_files();
}

TEST_F(PairRecoveryTest, CommittedPairIsKeptAndCleanedUp) {
  stage("active", state("committed"));
  write_file(staging() / "old0", kOld0);
  write_file(staging() / "old1", kOld1);
  write_file(live(0), kNew0);
  write_file(live(1), kNew1);
  recover(folder(), {});
  EXPECT_EQ(read_file(live(0)), kNew0);
  EXPECT_EQ(read_file(live(1)), kNew1);
  expect_no_commit_files();
}

TEST_F(PairRecoveryTest, HandEditedLiveFileStopsRecoveryAndKeepsEverything) {
  stage("active", state("prepared"));
  write_file(staging() / "old0", kOld0);
  write_file(live(0), R"({"doc":"edited"})");
  write_file(live(1), kOld1);
  const std::string conflict =
      "Settings recovery conflicts with another writer. All files were retained; mixed settings were not loaded.";
  EXPECT_EQ(thrown_message([&] { recover(folder(), {}); }), conflict);
  EXPECT_EQ(thrown_message([&] { recover(folder(), {}); }), conflict) << "every later access fails the same way";
  EXPECT_TRUE(fs::exists(folder() / kAnchorName));
  EXPECT_EQ(read_file(staging() / "old0"), kOld0);

  write_file(live(0), kNew0);
  write_file(live(1), kNew1);
  fs::remove(folder() / kAnchorName);
  stage("active", state("committed"));
  write_file(live(1), R"({"doc":"edited"})");
  EXPECT_EQ(thrown_message([&] { recover(folder(), {}); }),
            "Committed settings pair conflicts with current files. Recovery is required; mixed settings were not "
            "loaded.");
}

TEST_F(PairRecoveryTest, PartialCloneLeftByACrashIsCleanedUp) {
  stage("active", state("prepared"));
  write_file(staging() / "old0", kOld0);
  write_file(folder() / (std::string(kStaging) + ".metadata0-clone"), kOld0.substr(0, 5));
  write_file(folder() / (std::string(kStaging) + ".metadata0-data"), kNew0);
  write_file(live(1), kOld1);
  recover(folder(), {});
  EXPECT_EQ(read_file(live(0)), kOld0);
  expect_no_commit_files();
}

TEST_F(PairRecoveryTest, CandidateWithForeignBytesIsRetained) {
  stage("active", state("prepared"));
  write_file(live(0), kOld0);
  write_file(live(1), kOld1);
  const fs::path candidate = folder() / (std::string(kStaging) + ".metadata1");
  write_file(candidate, "{}");
  EXPECT_EQ(thrown_message([&] { recover(folder(), {}); }),
            "Publication staging content changed; the file was retained for inspection.");
  EXPECT_TRUE(fs::exists(candidate));
}

TEST_F(PairRecoveryTest, UnknownFileInStagingKeepsTheFolderButDropsTheAnchor) {
  stage("active", state("committed"));
  write_file(live(0), kNew0);
  write_file(live(1), kNew1);
  write_file(staging() / "stray", "x");
  EXPECT_EQ(thrown_message([&] { recover(folder(), {}); }),
            "Recovery directory contains unexpected files and was retained.");
  EXPECT_FALSE(fs::exists(folder() / kAnchorName));
  EXPECT_TRUE(fs::exists(staging() / "stray"));
  recover(folder(), {});  // no anchor: nothing to do
}

TEST_F(PairRecoveryTest, InvalidAnchorsAndJournals) {
  fs::create_directory(staging());
  struct Case {
    std::string anchor;
    std::string journal;  // empty: none
    std::string error;
  };
  const std::string upper = ".zuvra-nesting-0123456789ABCDEF0123456789ABCDEF";
  const Case cases[] = {
      {R"({"directory":")" + std::string(kStaging) + R"(","extra":1,"stage":"active","version":1})", "",
       "Invalid settings-pair recovery anchor."},
      {anchor_text(upper, "active"), "", "Invalid settings-pair recovery directory identity."},
      {anchor_text(".zuvra-nesting-ffffffffffffffffffffffffffffffff", "active"), "",
       "Settings recovery directory is missing or is a link."},
      {anchor_text(kStaging, "active"), "", "Settings-pair recovery journal is missing."},
      {anchor_text(kStaging, "active"), R"({"next":["{}","{}"],"old":[5,null],"stage":"prepared","version":1})",
       "Invalid settings recovery payload type."},
      {anchor_text(kStaging, "active"), R"({"next":["{}","{}"],"old":[null,null],"stage":"done","version":1})",
       "Settings-pair recovery journal has an invalid schema."},
      {anchor_text(kStaging, "active"), R"({"next":["[]","{}"],"old":[null,null],"stage":"prepared","version":1})",
       "Settings pair contains an invalid or oversized document."},
  };
  for (const auto& c : cases) {
    write_file(folder() / kAnchorName, c.anchor);
    fs::remove(staging() / kJournalName);
    if (!c.journal.empty()) write_file(staging() / kJournalName, c.journal);
    EXPECT_EQ(thrown_message([&] { journal(folder()); }), c.error) << c.anchor << " " << c.journal;
  }
  write_file(folder() / kAnchorName, "{not json");
  EXPECT_THROW(journal(folder()), nlohmann::json::parse_error);

  write_file(folder() / kAnchorName, anchor_text(kStaging, "allocating"));
  const std::optional<Journal> allocating = journal(folder());
  ASSERT_TRUE(allocating);
  EXPECT_EQ(allocating->anchor_stage, "allocating");
  EXPECT_EQ(allocating->state, (json{{"stage", "allocating"}}));
}

TEST_F(PairRecoveryTest, OwnedRemovalChecksTheBytes) {
  write_file(folder() / "f", "abc");
  EXPECT_EQ(thrown_message([&] { remove_owned_payload(folder() / "f", "abd"); }),
            "Recovery cleanup found a changed file; it was retained.");
  EXPECT_TRUE(fs::exists(folder() / "f"));
  remove_owned_payload(folder() / "f", "abc");
  EXPECT_FALSE(fs::exists(folder() / "f"));
  remove_owned_payload(folder() / "f", "abc");  // nothing there: fine
  fs::create_symlink(folder() / "g", folder() / "link");
  EXPECT_EQ(thrown_message([&] { remove_owned_payload(folder() / "link", ""); }),
            "Settings recovery requires regular files; links and directories were retained.");
}

}  // namespace
}  // namespace dtf::nesting_storage

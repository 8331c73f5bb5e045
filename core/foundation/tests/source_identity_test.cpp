#include "core/foundation/source_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/foundation/fnv1a.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::string signature_of(const fs::path& path) {
  std::string signature;
  std::string error;
  EXPECT_TRUE(compute_fast_content_signature_for_path(path.string(), signature, &error)) << error;
  return signature;
}

// The signature computed by hand: the size as 8 little-endian bytes, then
// the sampled bytes.
std::string expected_signature(std::uint64_t size, const std::string& sampled) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>(size >> (8 * i));
  return hex64(fnv1a64(bytes + sampled));
}

void set_mtime(const fs::path& path, std::int64_t seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(SourceIdentity, SampledSignaturesFollowTheRecordedRules) {
  TempDir dir;
  write_file(dir / "empty", "");
  write_file(dir / "abc", "abc");
  EXPECT_EQ(signature_of(dir / "empty"), "47fe0d7eaf8e51e3");
  EXPECT_EQ(signature_of(dir / "abc"), "8df02f9b612b3e60");

  std::string exact(65536, '\0');
  for (std::size_t i = 0; i < exact.size(); ++i) exact[i] = static_cast<char>(i * 7);
  write_file(dir / "exact", exact);
  EXPECT_EQ(signature_of(dir / "exact"), expected_signature(65536, exact));

  std::string longer = exact + "Z";  // head and tail overlap: bytes 1-65536 come twice
  write_file(dir / "longer", longer);
  EXPECT_EQ(signature_of(dir / "longer"), expected_signature(65537, exact + longer.substr(1)));

  std::string error;
  std::string signature = "kept?";
  EXPECT_FALSE(compute_fast_content_signature_for_path((dir / "none").string(), signature, &error));
  EXPECT_EQ(error, "Source path does not exist.");
  EXPECT_TRUE(signature.empty());
  EXPECT_FALSE(compute_fast_content_signature_for_path("", signature, &error));
  EXPECT_EQ(error, "Source path is empty.");
}

TEST(SourceIdentity, LargeFilesAreSampledAtTheEndsOnly) {
  TempDir dir;
  std::string bytes(300000, 'a');
  write_file(dir / "big", bytes);
  set_mtime(dir / "big", 1700000000);
  const SourceIdentityObserved before = probe_source_identity((dir / "big").string(), HotFolderSourceKind::image_file);
  bytes[150000] = 'b';  // the middle, outside both samples
  write_file(dir / "big", bytes);
  set_mtime(dir / "big", 1700000000);
  const SourceIdentityObserved after = probe_source_identity((dir / "big").string(), HotFolderSourceKind::image_file);
  EXPECT_EQ(after.content_signature, before.content_signature);
  bytes[10] = 'b';
  write_file(dir / "big", bytes);
  EXPECT_NE(signature_of(dir / "big"), before.content_signature);
}

TEST(SourceIdentity, FileProbeGivesMetadataSignatureAndFingerprint) {
  TempDir dir;
  write_file(dir / "a.png", "abc");
  set_mtime(dir / "a.png", 1700000000);
  const SourceIdentityObserved observed = probe_source_identity((dir / "a.png").string(), HotFolderSourceKind::image_file);
  EXPECT_TRUE(observed.exists);
  EXPECT_TRUE(observed.probe_error.empty());
  EXPECT_EQ(observed.size_bytes, 3u);
  EXPECT_EQ(observed.last_write_unix_seconds, 1700000000);
  EXPECT_EQ(observed.content_signature, "8df02f9b612b3e60");
  EXPECT_EQ(observed.fingerprint, (dir / "a.png").string() + "|3|1700000000|sig:8df02f9b612b3e60");

  const SourceIdentityObserved missing = probe_source_identity((dir / "b.png").string(), HotFolderSourceKind::image_file);
  EXPECT_FALSE(missing.exists);
  EXPECT_TRUE(missing.probe_error.empty());
  EXPECT_EQ(probe_source_identity("", HotFolderSourceKind::image_file).probe_error, "Source path is empty.");

  // A folder probed as a file fails on its size; a file probed as a folder
  // is no folder.
  EXPECT_FALSE(probe_source_identity(dir.path().string(), HotFolderSourceKind::image_file).probe_error.empty());
  EXPECT_EQ(probe_source_identity((dir / "a.png").string(), HotFolderSourceKind::directory).probe_error,
            "Source is not a directory.");
}

TEST(SourceIdentity, FolderProbeCoversTheWholeTree) {
  TempDir dir;
  const fs::path root = dir / "job";
  fs::create_directories(root);
  const SourceIdentityObserved empty = probe_source_identity(root.string(), HotFolderSourceKind::directory);
  EXPECT_EQ(empty.content_signature, "47fe0d7eaf8e51e3");  // the record count 0 alone

  fs::create_directories(root / "sub");
  write_file(root / "sub" / "a.png", "abc");
  write_file(root / "b.png", "12345");
  set_mtime(root / "sub" / "a.png", 1700000100);
  const SourceIdentityObserved filled = probe_source_identity(root.string(), HotFolderSourceKind::directory);
  ASSERT_TRUE(filled.probe_error.empty()) << filled.probe_error;
  EXPECT_EQ(filled.size_bytes, 8u);
  EXPECT_GE(filled.last_write_unix_seconds, 1700000100);

  fs::rename(root / "b.png", root / "c.png");  // same bytes, another name
  const SourceIdentityObserved renamed = probe_source_identity(root.string(), HotFolderSourceKind::directory);
  EXPECT_NE(renamed.content_signature, filled.content_signature);

  fs::create_symlink(root / "c.png", root / "sub" / "link.png");
  const SourceIdentityObserved linked = probe_source_identity(root.string(), HotFolderSourceKind::directory);
  EXPECT_EQ(linked.probe_error, "Directory sources cannot contain links or reparse points: " +
                                    (root / "sub" / "link.png").string());
  fs::remove(root / "sub" / "link.png");

  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  const SourceIdentityObserved piped = probe_source_identity(root.string(), HotFolderSourceKind::directory);
  EXPECT_EQ(piped.probe_error, "Unsupported special entry in directory source: " + (root / "pipe").string());
}

struct ValidityCase {
  const char* name;
  SourceIdentitySnapshot snapshot;
  SourceIdentityObserved observed;
  SourceValidityStatus status;
  const char* message;
};

SourceIdentitySnapshot backed(std::uint64_t size, std::int64_t seconds, std::string signature,
                              std::string fingerprint = {}) {
  SourceIdentitySnapshot snapshot;
  snapshot.source_backed = true;
  snapshot.normalized_path = "/in/a.png";
  snapshot.size_bytes = size;
  snapshot.last_write_unix_seconds = seconds;
  snapshot.content_signature = std::move(signature);
  snapshot.fingerprint = std::move(fingerprint);
  return snapshot;
}

SourceIdentityObserved seen(std::uint64_t size, std::int64_t seconds, std::string signature, std::string fingerprint = {}) {
  SourceIdentityObserved observed;
  observed.exists = true;
  observed.size_bytes = size;
  observed.last_write_unix_seconds = seconds;
  observed.content_signature_available = !signature.empty();
  observed.content_signature = std::move(signature);
  observed.fingerprint = std::move(fingerprint);
  return observed;
}

class SourceValidity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(SourceValidity, FirstMatchingRuleDecides) {
  const ValidityCase& c = GetParam();
  const SourceValidityResult result = evaluate_source_validity(c.snapshot, c.observed);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.message, c.message);
  EXPECT_EQ(result.observed.size_bytes, c.observed.size_bytes);
}

SourceIdentityObserved failed_probe() {
  SourceIdentityObserved observed = seen(3, 5, "sig");
  observed.probe_error = "Permission denied";
  return observed;
}

SourceIdentityObserved unreadable() {
  SourceIdentityObserved observed = seen(3, 5, "");
  observed.content_signature_error = "Cannot open file for content signature.";
  return observed;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SourceValidity,
    ::testing::Values(
        ValidityCase{"NotSourceBacked", SourceIdentitySnapshot{}, SourceIdentityObserved{},
                     SourceValidityStatus::not_applicable, "Source validity policy is not applicable."},
        ValidityCase{"ProbeFailedBeforeMissing", backed(3, 5, "sig"), failed_probe(), SourceValidityStatus::probe_failed,
                     "Source probe failed: Permission denied"},
        ValidityCase{"Missing", backed(3, 5, "sig"), SourceIdentityObserved{}, SourceValidityStatus::missing,
                     "Source path does not exist."},
        ValidityCase{"Resized", backed(3, 5, "sig"), seen(4, 5, "sig"), SourceValidityStatus::changed,
                     "Source metadata changed (size or last_write_time)."},
        ValidityCase{"Touched", backed(3, 5, "sig"), seen(3, 6, "sig"), SourceValidityStatus::changed,
                     "Source metadata changed (size or last_write_time)."},
        ValidityCase{"SignatureUnavailable", backed(3, 5, "sig"), unreadable(), SourceValidityStatus::probe_failed,
                     "Required content signature unavailable. Cannot open file for content signature."},
        ValidityCase{"SignatureChanged", backed(3, 5, "sig"), seen(3, 5, "other"), SourceValidityStatus::changed,
                     "Source content signature changed."},
        ValidityCase{"OldRecordFingerprintChanged", backed(0, 0, "", "/in/a.png|3|5"), seen(3, 5, "", "/in/a.png|3|6"),
                     SourceValidityStatus::changed, "Source fingerprint changed."},
        ValidityCase{"ValidWithSignature", backed(3, 5, "sig"), seen(3, 5, "sig"), SourceValidityStatus::valid,
                     "Source is valid (metadata + content signature)."},
        ValidityCase{"NoSignatureNeeded", backed(3, 5, ""), seen(3, 5, "any"), SourceValidityStatus::valid,
                     "Source is valid (metadata + content signature)."},
        ValidityCase{"MetadataFallback", backed(3, 5, ""), unreadable(), SourceValidityStatus::valid,
                     "Source is valid (metadata fallback)."}),
    [](const ::testing::TestParamInfo<ValidityCase>& info) { return std::string(info.param.name); });

TEST(SourceIdentity, HotFolderFingerprintJoinsItsParts) {
  EXPECT_EQ(make_hotfolder_source_fingerprint("/in/a.png", 3, 1700000000, "8df02f9b612b3e60"),
            "/in/a.png|3|1700000000|sig:8df02f9b612b3e60");
  EXPECT_EQ(make_hotfolder_source_fingerprint("/in/a.png", 3, -1, ""), "/in/a.png|3|-1");
}

}  // namespace
}  // namespace dtf

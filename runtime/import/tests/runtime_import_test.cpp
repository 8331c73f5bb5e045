#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/foundation/fnv1a.h"
#include "core/foundation/sha256.h"
#include "runtime/import/tests/import_test_support.h"
#include "runtime/workspace/file_preview_meta.h"
#include "runtime/workspace/source_identity_capture.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/runtime/generated_artwork.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using test::ImportHarness;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The content digest at the end of a file version token.
std::string version_digest(const std::string& token) {
  const std::size_t at = token.rfind(":sha256:");
  return at == std::string::npos ? std::string() : token.substr(at + 8);
}

const RuntimeFilePreviewMeta* meta_of(const ProductQtRuntimeService& service, const std::string& row_id) {
  return service.workspace.file_previews.metadata(row_id);
}

bool logged(const std::vector<std::string>& log, const std::string& part) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

bool row_subtitle_is_pdf(const ProductQtRuntimeService& service, const std::string& id) {
  const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, id);
  return row != nullptr && fs::path(row->subtitle).extension() == ".pdf";
}

void tiny_png(const fs::path& path, std::uint32_t shade) {
  testing::PngSpec spec;
  spec.width = 4;
  spec.height = 4;
  testing::write_png(path.string(), spec, [shade](std::uint32_t, std::uint32_t, std::uint32_t c) {
    return c == 3 ? 255u : shade & 255u;
  });
}

// The done-when of the import road: a folder of every kind of artwork the
// operator brings, with files that are not artwork among them.
TEST(RuntimeImport, MixedArtworkFolderGivesOneRowPerUsableSourceAndAReasonPerRefusedFile) {
  ImportHarness harness;
  const fs::path folder = harness.homes.root() / "incoming";
  const testing::GeneratedArtwork art = testing::write_generated_artwork(folder);
  testing::write_file(folder / "broken.png", "a text file that calls itself a PNG\n");
  testing::write_file(folder / ".hidden-notes", "ignored\n");

  const ProductGuiImportApplyResult result = harness.import_paths({folder.string()});

  ASSERT_EQ(result.row_ids.size(), art.images().size());
  EXPECT_EQ(result.added_count, art.images().size());
  std::set<std::string> imported;
  for (const std::string& id : result.row_ids) {
    const dtf::qtui::PreparationRow* row = find_preparation_row_const(*harness.service, id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_EQ(row->kind, "file");
    EXPECT_EQ(row->size_text, "Loading...");
    imported.insert(fs::path(row->subtitle).filename().string());
    // Identity and exact version, read independently back from the file.
    const RuntimeFilePreviewMeta* meta = meta_of(*harness.service, id);
    ASSERT_NE(meta, nullptr) << id;
    ASSERT_TRUE(meta->has_source_identity);
    const SourceIdentitySnapshot& identity = meta->source_identity;
    EXPECT_TRUE(identity.source_backed);
    EXPECT_EQ(identity.normalized_path, fs::path(row->subtitle).lexically_normal().string());
    EXPECT_EQ(identity.size_bytes, fs::file_size(row->subtitle));
    EXPECT_EQ(identity.content_signature.size(), 16u);
    EXPECT_EQ(identity.native_source_version.rfind("posix-v1:", 0), 0u) << identity.native_source_version;
    EXPECT_EQ(version_digest(identity.native_source_version), sha256_hex(read_bytes(row->subtitle)));
    EXPECT_EQ(validate_source_identity(identity).status, SourceValidityStatus::valid);
  }
  std::set<std::string> expected;
  for (const fs::path& image : art.images()) expected.insert(image.filename().string());
  EXPECT_EQ(imported, expected);

  // Each refused file is named with its reason; the hidden file is not.
  EXPECT_EQ(result.problem_count, 2u);
  EXPECT_EQ(result.command.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(result.command.code, "product_gui_runtime.import_incomplete");
  EXPECT_TRUE(logged(harness.log, art.not_an_image.string() + ": Unsupported file type; this source was not added."));
  EXPECT_TRUE(logged(harness.log, (folder / "broken.png").string() + ": Could not read this image; this source was not added."));
  EXPECT_FALSE(logged(harness.log, ".hidden-notes"));
  EXPECT_TRUE(logged(harness.log, "Folder imported to list: " + folder.string() + " (6 file(s))."));

  // The probed metadata arrives from the workers and keeps the identity the
  // import recorded.
  harness.settle_previews();
  for (const std::string& id : result.row_ids) {
    const RuntimeFilePreviewMeta* meta = meta_of(*harness.service, id);
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(meta->valid) << id;
    const bool pdf = row_subtitle_is_pdf(*harness.service, id);
    EXPECT_EQ(meta->width, pdf ? 600u : 48u) << id;  // two inches of PDF page at 300 dpi
    EXPECT_FALSE(meta->source_identity.native_source_version.empty()) << id;
    EXPECT_NE(find_preparation_row_const(*harness.service, id)->size_text, "Loading...");
  }
}

TEST(RuntimeImport, FilesPickedOneByOneAreSortedAndRefusedFilesNamed) {
  ImportHarness harness;
  const testing::GeneratedArtwork art = testing::write_generated_artwork(harness.homes.root() / "art");
  std::vector<std::string> paths;
  for (const fs::path& image : art.images()) paths.push_back(image.string());
  paths.push_back(art.not_an_image.string());
  paths.push_back((harness.homes.root() / "missing.png").string());

  const ProductGuiImportApplyResult result = harness.import_paths(paths);
  EXPECT_EQ(result.added_count, art.images().size());
  EXPECT_EQ(result.problem_count, 2u);
  EXPECT_TRUE(logged(harness.log, art.not_an_image.string() + ": Unsupported file type; this source was not added."));
  EXPECT_TRUE(logged(harness.log, "missing.png: Source is unavailable; restore file/disk access and import it again."));
  // Picked files keep the order they were picked in.
  ASSERT_EQ(harness.service->workspace.rows.size(), art.images().size());
  for (std::size_t i = 0; i < art.images().size(); ++i) {
    EXPECT_EQ(harness.service->workspace.rows[i].subtitle, paths[i]);
    EXPECT_EQ(harness.service->workspace.rows[i].id, "file:" + std::to_string(i + 1));
  }
}

// Renamed, touched and rewritten sources: the version tells exactly which
// bytes a row was read from; the identity recognises the same source.
TEST(RuntimeImport, SourceVersionsTellChangedFromUnchangedSources) {
  ImportHarness harness;
  const fs::path folder = harness.homes.root() / "art";
  fs::create_directories(folder);
  const fs::path file = folder / "logo.png";
  tiny_png(file, 10);

  const auto import_one = [&](const fs::path& path) {
    const ProductGuiImportApplyResult result = harness.import_paths({path.string()});
    EXPECT_EQ(result.added_count, 1u);
    const RuntimeFilePreviewMeta* meta = meta_of(*harness.service, result.row_ids.at(0));
    EXPECT_NE(meta, nullptr);
    return meta == nullptr ? SourceIdentitySnapshot{} : meta->source_identity;
  };

  const SourceIdentitySnapshot first = import_one(file);
  const SourceIdentitySnapshot again = import_one(file);
  EXPECT_EQ(again.native_source_version, first.native_source_version);  // unchanged: the same version
  EXPECT_TRUE(product_gui_source_identity_matches(first, again));

  // Touched: same bytes, new time. A new version of the same content.
  const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const SourceIdentitySnapshot touched = import_one(file);
  EXPECT_NE(touched.native_source_version, first.native_source_version);
  EXPECT_EQ(version_digest(touched.native_source_version), version_digest(first.native_source_version));
  EXPECT_EQ(validate_source_identity(first).status, SourceValidityStatus::changed);

  // Renamed: another path, the same bytes and time; recognised by content.
  const fs::path renamed = folder / "logo-final.png";
  fs::rename(file, renamed);
  const SourceIdentitySnapshot moved = import_one(renamed);
  EXPECT_NE(moved.normalized_path, touched.normalized_path);
  EXPECT_TRUE(product_gui_source_identity_matches(touched, moved));
  EXPECT_EQ(version_digest(moved.native_source_version), version_digest(touched.native_source_version));
  EXPECT_EQ(validate_source_identity(touched).status, SourceValidityStatus::missing);

  // Rewritten with other pixels of the same size: a new version and a
  // changed source, even with the time put back.
  tiny_png(renamed, 200);
  ASSERT_EQ(::utimensat(AT_FDCWD, renamed.c_str(), times, 0), 0);
  const SourceIdentitySnapshot rewritten = import_one(renamed);
  EXPECT_NE(version_digest(rewritten.native_source_version), version_digest(moved.native_source_version));
  EXPECT_NE(rewritten.content_signature, moved.content_signature);
  const SourceValidityResult verdict = validate_source_identity(moved);
  EXPECT_EQ(verdict.status, SourceValidityStatus::changed) << verdict.message;
}

TEST(RuntimeImport, ThousandSmallFilesReportProgressAndCanBeCancelled) {
  ImportHarness harness;
  const fs::path folder = harness.homes.root() / "batch";
  fs::create_directories(folder);
  for (int i = 0; i < 1000; ++i) tiny_png(folder / ("tile_" + std::to_string(1000 + i) + ".png"), i);

  ASSERT_EQ(add_paths_with_result(*harness.service, {folder.string()}, {}).status, dtf::qtui::kCommandOk);
  RuntimeImportProgress seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    poll_runtime_import(*harness.service);
    seen = runtime_import_progress(*harness.service);
    if (seen.done > 0 && seen.done < seen.total) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_TRUE(seen.visible);
  EXPECT_EQ(seen.total, 1000u);
  EXPECT_GT(seen.done, 0u);
  EXPECT_TRUE(seen.reading || seen.adding);

  cancel_runtime_import(*harness.service);
  EXPECT_TRUE(runtime_import_progress(*harness.service).cancelling);
  const ProductGuiImportApplyResult result = harness.finish_import();
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.command.status, dtf::qtui::kCommandCancelled);
  EXPECT_LT(result.added_count, 1000u);
  EXPECT_EQ(harness.service->workspace.rows.size(), result.added_count);
  EXPECT_FALSE(runtime_import_work_pending(*harness.service));
}

TEST(RuntimeImport, ThousandSmallFilesAllArrive) {
  ImportHarness harness;
  const fs::path folder = harness.homes.root() / "batch";
  fs::create_directories(folder);
  for (int i = 0; i < 1000; ++i) tiny_png(folder / ("tile_" + std::to_string(1000 + i) + ".png"), i);
  const ProductGuiImportApplyResult result = harness.import_paths({folder.string()});
  EXPECT_EQ(result.added_count, 1000u);
  EXPECT_EQ(result.command.status, dtf::qtui::kCommandOk);
  std::set<std::string> versions;
  for (const std::string& id : result.row_ids) versions.insert(meta_of(*harness.service, id)->source_identity.native_source_version);
  EXPECT_EQ(versions.size(), 1000u);  // every file its own version
  harness.settle_previews();
}

TEST(RuntimeImport, RequestsRefusedWhileTheRuntimeCannotTakeThem) {
  ImportHarness harness;
  const testing::GeneratedArtwork art = testing::write_generated_artwork(harness.homes.root() / "art");
  const std::vector<std::string> one = {art.png8.string()};

  EXPECT_EQ(add_paths_with_result(*harness.service, {}, {}).code, "product_gui_runtime.import_empty");

  harness.service->import.closing = true;
  dtf::qtui::CommandResult refused = add_paths_with_result(*harness.service, one, {});
  EXPECT_EQ(refused.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(refused.code, "product_gui_runtime.import_closing");
  EXPECT_NE(refused.message.find("preparing to close"), std::string::npos);
  harness.service->import.closing = false;

  harness.service->import.update_waiting_for_close.store(true);
  EXPECT_EQ(add_paths_with_result(*harness.service, one, {}).code, "product_gui_runtime.import_update_closing");
  harness.service->import.update_waiting_for_close.store(false);

  ASSERT_EQ(add_paths_with_result(*harness.service, one, {}).code, "product_gui_runtime.import_started");
  refused = add_paths_with_result(*harness.service, one, {});
  EXPECT_EQ(refused.code, "product_gui_runtime.import_busy");
  EXPECT_EQ(refused.message,
            "Another import is still running. Wait for its result or cancel it before adding these files.");
  EXPECT_EQ(harness.finish_import().added_count, 1u);
  EXPECT_EQ(harness.service->workspace.rows.size(), 1u);  // the refused request added nothing
}

TEST(RuntimeImport, AQueuedRequestIsLaunchedOrCancelledWithoutAddingAnything) {
  ImportHarness harness;
  const testing::GeneratedArtwork art = testing::write_generated_artwork(harness.homes.root() / "art");
  RuntimeImportRequest request;
  request.paths = {art.png8.string()};
  request.nest_mode = "vector";

  harness.service->import.pending = request;
  EXPECT_TRUE(runtime_import_progress(*harness.service).waiting_for_cache_cleanup);
  EXPECT_EQ(add_paths_with_result(*harness.service, {art.jpeg.string()}, {}).code, "product_gui_runtime.import_busy");
  cancel_runtime_import(*harness.service);
  const ProductGuiImportApplyResult cancelled = harness.finish_import();
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelled.added_count, 0u);
  EXPECT_FALSE(harness.service->import.pending.has_value());
  EXPECT_TRUE(harness.service->workspace.rows.empty());

  harness.service->import.pending = request;
  harness.service->import.closing = true;
  EXPECT_FALSE(launch_pending_runtime_import(*harness.service));  // never while closing
  harness.service->import.closing = false;
  EXPECT_TRUE(launch_pending_runtime_import(*harness.service));
  EXPECT_EQ(harness.finish_import().added_count, 1u);
  ASSERT_EQ(harness.service->workspace.rows.size(), 1u);
  EXPECT_EQ(harness.service->workspace.rows[0].nest_mode, "vector");  // the request's settings, not today's
}

TEST(RuntimeImport, AWorkerThatCannotStartBecomesAReportedImport) {
  ImportHarness harness;
  harness.service->import.task.start({}, {}, {});  // held and never taken: the task refuses a second start
  RuntimeImportRequest request;
  request.paths = {"/art/a.png"};
  launch_runtime_import(*harness.service, request);
  ASSERT_TRUE(harness.service->import.session.active());
  poll_runtime_import(*harness.service);
  ASSERT_TRUE(harness.service->import.last_result.has_value());
  const ProductGuiImportApplyResult& result = *harness.service->import.last_result;
  EXPECT_EQ(result.command.status, dtf::qtui::kCommandFailed);
  EXPECT_TRUE(logged(harness.log, "Import worker could not start; no items from this request were added. Import worker "
                                  "is already active."));
}

TEST(RuntimeImport, ArchivesGoThroughTheManagedCacheExtraction) {
  ImportHarness harness;
  const fs::path archive = harness.homes.root() / "Photos.ZIP";
  testing::write_file(archive, "PK\x05\x06 not really");
  const ProductGuiImportApplyResult result = harness.import_paths({archive.string()});
  EXPECT_EQ(result.added_count, 0u);
  EXPECT_TRUE(logged(harness.log, archive.string() + ": ZIP import failed; this archive was not added. "));
}

TEST(RuntimeImport, HotFolderImportsDropEverythingOnErrorsAndStampIdentities) {
  ImportHarness harness;
  const testing::GeneratedArtwork art = testing::write_generated_artwork(harness.homes.root() / "art");
  HotFolderReadyFile ready;
  ready.kind = HotFolderSourceKind::image_file;
  ready.source_path = art.png8.string();
  ready.normalized_path = art.png8.string();
  ready.archive_fingerprint = "hot-fingerprint";
  ready.native_source_version = "posix-v1:hot";
  ASSERT_TRUE(start_runtime_import(*harness.service, {art.png8.string()}, {}, &ready));
  ProductGuiImportApplyResult result = harness.finish_import();
  ASSERT_EQ(result.added_count, 1u);
  const RuntimeFilePreviewMeta* meta = meta_of(*harness.service, result.row_ids[0]);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->source_identity.fingerprint, "hot-fingerprint");  // the hot folder's record wins
  EXPECT_FALSE(harness.service->import.hot_folder_origin.has_value());

  // With an error anywhere, nothing of a hot-folder import is added.
  ASSERT_TRUE(start_runtime_import(*harness.service, {art.png8.string(), art.not_an_image.string()}, {}, &ready));
  result = harness.finish_import();
  EXPECT_EQ(result.added_count, 0u);
  EXPECT_EQ(harness.service->workspace.rows.size(), 1u);
}

TEST(RuntimeImport, ShutdownCancelsAndDropsARunningPreparation) {
  ImportHarness harness;
  const fs::path folder = harness.homes.root() / "batch";
  fs::create_directories(folder);
  for (int i = 0; i < 200; ++i) tiny_png(folder / ("t" + std::to_string(i) + ".png"), i);
  ASSERT_EQ(add_paths_with_result(*harness.service, {folder.string()}, {}).status, dtf::qtui::kCommandOk);
  shutdown_runtime_import(*harness.service);
  EXPECT_FALSE(harness.service->import.task.active());
  EXPECT_TRUE(harness.service->workspace.rows.empty());
}

TEST(RuntimeArchiveFingerprint, NamesAnArchiveVersion) {
  EXPECT_EQ(runtime_archive_fingerprint(""), "1469598103934665603");
  EXPECT_EQ(runtime_archive_fingerprint("/no/such/archive.zip"), std::to_string(fnv1a64("/no/such/archive.zip")));
  testing::TempDir dir;
  const fs::path archive = dir / "a.zip";
  testing::write_file(archive, "abc");
  const std::string first = runtime_archive_fingerprint(archive.string());
  EXPECT_EQ(runtime_archive_fingerprint(archive.string()), first);
  struct stat st {};
  ASSERT_EQ(::stat(archive.c_str(), &st), 0);
  const std::string text = archive.string() + "|3|" +
                           std::to_string(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec);
  EXPECT_EQ(first, std::to_string(fnv1a64(text)));
  const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 1}};
  ASSERT_EQ(::utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
  EXPECT_NE(runtime_archive_fingerprint(archive.string()), first);
}

}  // namespace
}  // namespace dtf::gui::runtime

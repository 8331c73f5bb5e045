#include "runtime/import/import_task.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files/source_file_version.h"
#include "testing/fixtures/pdf_page_fixtures.h"
#include "testing/runtime/generated_artwork.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using dtf::testing::TempDir;
using dtf::testing::write_file;

ProductGuiPreparedImport wait_for(ProductGuiImportTask& task) {
  for (int i = 0; i < 60000; ++i) {
    if (std::optional<ProductGuiPreparedImport> ready = task.take_ready()) return std::move(*ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "preparation did not finish";
  return {};
}

TEST(ImportPreparation, ContainersComeInApplicationOrderWithOneErrorPerSource) {
  TempDir dir;
  const testing::GeneratedArtwork art = testing::write_generated_artwork(dir / "art");
  write_file(dir / "doc.pdf", dtf::testing::pages_pdf(3));
  write_file(dir / "bad.pdf", "%PDF-1.4 nothing");
  fs::create_directories(dir / "empty");
  write_file(dir / "x.zip", "zip");
  ProductGuiImportSessionSettings settings;
  settings.folder_target = 1;
  ProductGuiImportProgress progress;
  ProductGuiImportPreparationOptions options;
  options.progress = &progress;
  int extractions = 0;
  const ProductGuiZipExtractor extract = [&](const std::string& archive, const ImportCancelQuery&) {
    ++extractions;
    ZipExtractResult result;
    result.ok = true;
    result.directory = archive + ".d";
    result.image_paths = {art.jpeg.string()};
    result.cache_notice = "cleanup pending";
    return result;
  };

  const ProductGuiPreparedImport prepared = prepare_product_gui_import(
      {(dir / "doc.pdf").string(), (dir / "bad.pdf").string(), (dir / "art").string(), (dir / "empty").string(),
       (dir / "x.zip").string()},
      settings, extract, {}, options);

  EXPECT_FALSE(prepared.cancelled);
  EXPECT_EQ(prepared.settings.folder_target, 1u);
  ASSERT_EQ(prepared.containers.size(), 4u);
  EXPECT_EQ(prepared.containers[0].kind, 0);
  ASSERT_EQ(prepared.containers[0].groups.size(), 1u);
  EXPECT_EQ(prepared.containers[0].groups[0].specs.size(), 3u);
  EXPECT_EQ(prepared.containers[1].kind, 1);
  EXPECT_EQ(prepared.containers[1].groups.size(), art.images().size());
  EXPECT_EQ(prepared.containers[2].kind, 1);
  EXPECT_TRUE(prepared.containers[2].groups.empty());
  EXPECT_EQ(prepared.containers[3].kind, 2);
  EXPECT_EQ(prepared.containers[3].groups.size(), 1u);
  EXPECT_EQ(extractions, 1);
  EXPECT_EQ(prepared.cleanup_notices, std::vector<std::string>{(dir / "x.zip").string() + ": cleanup pending"});
  ASSERT_EQ(prepared.errors.size(), 3u);
  EXPECT_EQ(prepared.errors[0].rfind((dir / "bad.pdf").string() + ": Could not read PDF pages;", 0), 0u);
  EXPECT_EQ(prepared.errors[1], art.not_an_image.string() + ": Unsupported file type; this source was not added.");
  EXPECT_EQ(prepared.errors[2],
            (dir / "empty").string() + ": No supported images were found; nothing was added from this folder.");
  // Every usable item carries the source's identity and exact version.
  for (const ProductGuiPreparedImportContainer& container : prepared.containers) {
    for (const FileImportGroup& group : container.groups) {
      for (const FileImportSpec& spec : group.specs) {
        EXPECT_TRUE(spec.source_identity.source_backed) << spec.path;
        EXPECT_EQ(spec.source_identity.native_source_version.rfind("posix-v1:", 0), 0u) << spec.path;
      }
    }
  }
  EXPECT_EQ(progress.sources_total.load(), 2u + art.images().size() + 1u + 1u);
  EXPECT_EQ(progress.sources_done.load(), progress.sources_total.load());
}

TEST(ImportPreparation, ArchivesThatFailOrHoldNothingAreNamed) {
  TempDir dir;
  write_file(dir / "a.zip", "zip");
  write_file(dir / "b.zip", "zip");
  write_file(dir / "c.zip", "zip");
  const ProductGuiZipExtractor extract = [&](const std::string& archive, const ImportCancelQuery&) -> ZipExtractResult {
    if (archive.ends_with("a.zip")) throw std::runtime_error("reader fell over");
    ZipExtractResult result;
    result.ok = archive.ends_with("b.zip");
    result.error = "bad archive";
    return result;
  };
  const ProductGuiPreparedImport prepared = prepare_product_gui_import(
      {(dir / "a.zip").string(), (dir / "b.zip").string(), (dir / "c.zip").string()}, {}, extract, {});
  ASSERT_EQ(prepared.errors.size(), 3u);
  EXPECT_EQ(prepared.errors[0], (dir / "a.zip").string() + ": ZIP import failed; this archive was not added. reader fell over");
  EXPECT_EQ(prepared.errors[1], (dir / "b.zip").string() +
                                    ": No readable supported images were found; nothing was added from this archive.");
  EXPECT_EQ(prepared.errors[2], (dir / "c.zip").string() + ": ZIP import failed; this archive was not added. bad archive");
  EXPECT_EQ(prepared.containers.size(), 1u);  // b.zip, empty

  const ProductGuiPreparedImport unavailable = prepare_product_gui_import({(dir / "a.zip").string()}, {}, {}, {});
  EXPECT_EQ(unavailable.errors.at(0),
            (dir / "a.zip").string() + ": ZIP import failed; this archive was not added. ZIP extraction is unavailable.");
}

TEST(ImportPreparation, NothingUsableAtAllIsSaidOnce) {
  TempDir dir;
  fs::create_directories(dir / "empty");
  EXPECT_EQ(prepare_product_gui_import({}, {}, {}, {}).errors,
            std::vector<std::string>{"No supported image, PDF, folder, or ZIP files were found."});
  write_file(dir / "notes.txt", "x");
  const ProductGuiPreparedImport only_unsupported = prepare_product_gui_import({(dir / "notes.txt").string()}, {}, {}, {});
  EXPECT_EQ(only_unsupported.errors.size(), 1u);  // the issue, not the "nothing found" sentence
}

TEST(ImportPreparation, CancellingBeforeThePlanFinishesKeepsOnlyItsIssues) {
  TempDir dir;
  write_file(dir / "notes.txt", "x");
  write_file(dir / "a.png", "x");
  int asked = 0;
  const ProductGuiPreparedImport prepared =
      prepare_product_gui_import({(dir / "notes.txt").string(), (dir / "a.png").string()}, {}, {},
                                 [&asked] { return ++asked > 1; });
  EXPECT_TRUE(prepared.cancelled);
  EXPECT_TRUE(prepared.containers.empty());
  EXPECT_EQ(prepared.errors.size(), 1u);
}

TEST(ImportTask, TakeReadyNeverWaitsAndGivesTheResultOnce) {
  TempDir dir;
  const testing::GeneratedArtwork art = testing::write_generated_artwork(dir / "art");
  ProductGuiImportTask task;
  EXPECT_FALSE(task.active());
  EXPECT_FALSE(task.take_ready().has_value());
  task.start({art.png8.string()}, {}, {});
  EXPECT_TRUE(task.active());
  EXPECT_THROW(task.start({}, {}, {}), std::logic_error);
  const ProductGuiPreparedImport prepared = wait_for(task);
  EXPECT_EQ(prepared.containers.size(), 1u);
  EXPECT_FALSE(task.active());
  EXPECT_FALSE(task.take_ready().has_value());
}

TEST(ImportTask, ACancelledPreparationComesBackMarked) {
  TempDir dir;
  fs::create_directories(dir / "f");
  for (int i = 0; i < 300; ++i) write_file(dir / "f" / ("t" + std::to_string(i) + ".png"), "x");
  ProductGuiImportTask task;
  task.start({(dir / "f").string()}, {}, {});
  task.request_cancel();
  const ProductGuiPreparedImport prepared = wait_for(task);
  EXPECT_TRUE(prepared.cancelled);
}

TEST(ImportTask, DestructionWaitsForTheWorker) {
  TempDir dir;
  fs::create_directories(dir / "f");
  for (int i = 0; i < 300; ++i) write_file(dir / "f" / ("t" + std::to_string(i) + ".png"), "x");
  auto task = std::make_unique<ProductGuiImportTask>();
  task->start({(dir / "f").string()}, {}, {});
  std::shared_ptr<std::atomic<bool>> flag = task->cancel_flag;
  task.reset();  // returns only after the worker has seen the flag and ended
  EXPECT_TRUE(flag->load());
}

HotFolderReadyFile ready_folder(const fs::path& folder) {
  const SourceIdentityObserved observed = probe_source_identity(folder.string(), HotFolderSourceKind::directory);
  HotFolderReadyFile ready;
  ready.kind = HotFolderSourceKind::directory;
  ready.source_path = folder.string();
  ready.normalized_path = folder.string();
  ready.size_bytes = observed.size_bytes;
  ready.last_write_unix_seconds = observed.last_write_unix_seconds;
  ready.archive_fingerprint = observed.fingerprint;
  ready.content_signature = observed.content_signature;
  return ready;
}

TEST(ImportTask, HotFolderFolderMustStillBeTheAcceptedVersion) {
  TempDir dir;
  const testing::GeneratedArtwork art = testing::write_generated_artwork(dir / "drop");
  HotFolderReadyFile ready = ready_folder(art.folder);
  SourceFileVersion version;
  ASSERT_TRUE(capture_source_directory_version(art.folder.string(), version, nullptr));
  ready.native_source_version = version.token;

  ProductGuiImportTask task;
  task.start({art.folder.string()}, {}, {}, ready);
  ProductGuiPreparedImport prepared = wait_for(task);
  EXPECT_EQ(prepared.errors.size(), 1u);  // notes.txt, nothing about the folder

  HotFolderReadyFile without_token = ready;
  without_token.native_source_version.clear();
  task.start({art.folder.string()}, {}, {}, without_token);
  prepared = wait_for(task);
  EXPECT_EQ(prepared.errors.back(),
            "Hot Folder source folder changed while it was being read; nothing from this folder was added. The exact "
            "directory ownership record changed.");

  write_file(art.folder / "late.png", "arrived late");
  task.start({art.folder.string()}, {}, {}, ready);
  prepared = wait_for(task);
  EXPECT_EQ(prepared.errors.back().rfind("Hot Folder source folder changed while it was being read", 0), 0u);
}

}  // namespace
}  // namespace dtf::gui::runtime

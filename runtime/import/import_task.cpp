#include "runtime/import/import_task.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>

#include "core/concurrency/fork_join.h"
#include "platform/files/source_file_version.h"
#include "runtime/import/import_source_check.h"

namespace dtf::gui::runtime {
namespace {

constexpr const char* kNoFolderImages = ": No supported images were found; nothing was added from this folder.";
constexpr const char* kNoArchiveImages =
    ": No readable supported images were found; nothing was added from this archive.";
constexpr const char* kUnsupportedType = ": Unsupported file type; this source was not added.";

bool asks_cancel(const ImportCancelQuery& is_cancelled) { return is_cancelled && is_cancelled(); }

std::size_t reader_threads(const ProductGuiImportPreparationOptions& options, std::size_t sources) {
  std::size_t threads = options.reader_threads;
  if (threads == 0) threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
  return std::max<std::size_t>(1, std::min(threads, sources));
}

void count_known_sources(ProductGuiImportProgress* progress, std::uint64_t count) {
  if (progress != nullptr) progress->sources_total.fetch_add(count);
}

// Proves that a folder handed over by the hot folder is exactly the version
// it accepted: its identity still validates and its version token, taken
// again now, equals the one recorded at hand-over.
void check_hot_folder_directory(ProductGuiPreparedImport& prepared, const HotFolderReadyFile& ready,
                                const std::atomic<bool>* cancel) {
  SourceIdentitySnapshot snapshot;
  snapshot.source_backed = true;
  snapshot.kind = HotFolderSourceKind::directory;
  snapshot.normalized_path = ready.normalized_path;
  snapshot.size_bytes = ready.size_bytes;
  snapshot.last_write_unix_seconds = ready.last_write_unix_seconds;
  snapshot.fingerprint = ready.archive_fingerprint;
  snapshot.content_signature = ready.content_signature;
  const SourceValidityResult validation = validate_source_identity(snapshot);

  bool accepted = false;
  std::string capture_error;
  if (!ready.native_source_version.empty()) {
    SourceFileVersion version;
    const std::string& path = ready.source_path.empty() ? ready.normalized_path : ready.source_path;
    const bool captured = capture_source_directory_version(path, version, &capture_error, cancel);
    accepted = captured && version.token == ready.native_source_version &&
               validation.status == SourceValidityStatus::valid;
  }
  if (accepted) return;
  std::string reason;
  if (validation.status != SourceValidityStatus::valid) {
    reason = validation.message;
  } else if (!capture_error.empty()) {
    reason = capture_error;
  } else {
    reason = "The exact directory ownership record changed.";
  }
  prepared.errors.push_back(
      "Hot Folder source folder changed while it was being read; nothing from this folder was added. " + reason);
}

ProductGuiPreparedImport unfinished_preparation(const ProductGuiImportSessionSettings& settings, bool cancelled,
                                                const std::string& what) {
  ProductGuiPreparedImport prepared;
  prepared.settings = settings;
  prepared.cancelled = cancelled;
  prepared.errors.push_back("Import preparation did not finish; no items from this request were added. " + what);
  return prepared;
}

}  // namespace

void prepare_groups(ProductGuiPreparedImport& prepared, ProductGuiPreparedImportContainer& container,
                    const std::vector<std::string>& paths, const ImportCancelQuery& is_cancelled,
                    const ProductGuiImportPreparationOptions& options) {
  // Each source is read by one of a few threads into its own slot; the
  // slots are then taken in path order, so the result does not depend on
  // which thread read what. An empty slot is a source skipped by a cancel.
  std::vector<std::optional<FileImportGroup>> slots(paths.size());
  fork_join(paths.size(), reader_threads(options, paths.size()), [&](std::size_t i) {
    if (asks_cancel(is_cancelled)) return;
    FileImportGroup group = build_file_import_group(paths[i]);
    if (group.error.empty()) check_file_import_group(group, options.cancel_flag);
    if (options.progress != nullptr) options.progress->sources_done.fetch_add(1);
    // A read cut short by the cancel is not a fault of the source.
    if (!group.error.empty() && asks_cancel(is_cancelled)) return;
    slots[i] = std::move(group);
  });
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) {
      prepared.cancelled = true;
      return;
    }
    FileImportGroup& group = *slots[i];
    if (!group.error.empty()) {
      prepared.errors.push_back(paths[i] + ": " + group.error);
    } else {
      container.groups.push_back(std::move(group));
    }
  }
}

ProductGuiPreparedImport prepare_product_gui_import(const std::vector<std::string>& paths,
                                                    const ProductGuiImportSessionSettings& settings,
                                                    const ProductGuiZipExtractor& extract_zip,
                                                    const ImportCancelQuery& is_cancelled,
                                                    const ProductGuiImportPreparationOptions& options) {
  ProductGuiPreparedImport prepared;
  prepared.settings = settings;
  FileImportPathPlan plan = build_file_import_path_plan(paths, {}, is_cancelled);
  prepared.errors = std::move(plan.issues);
  prepared.cancelled = plan.cancelled;
  if (prepared.cancelled) return prepared;
  count_known_sources(options.progress,
                      plan.image_paths.size() + plan.folder_image_count() + plan.archive_paths.size());

  ProductGuiPreparedImportContainer plain;
  prepare_groups(prepared, plain, plan.image_paths, is_cancelled, options);
  if (!plain.groups.empty()) prepared.containers.push_back(std::move(plain));

  for (const FileImportFolderGroup& folder : plan.folder_groups) {
    if (prepared.cancelled || asks_cancel(is_cancelled)) {
      prepared.cancelled = true;
      break;
    }
    if (!folder.error.empty()) prepared.errors.push_back(folder.folder_path + ": " + folder.error);
    for (const std::string& refused : folder.unsupported_paths) prepared.errors.push_back(refused + kUnsupportedType);
    ProductGuiPreparedImportContainer container;
    container.kind = 1;
    container.source_path = folder.folder_path;
    prepare_groups(prepared, container, folder.image_paths, is_cancelled, options);
    if (container.groups.empty() && folder.error.empty() && !prepared.cancelled) {
      prepared.errors.push_back(folder.folder_path + kNoFolderImages);
    }
    prepared.containers.push_back(std::move(container));
  }

  for (const std::string& archive : plan.archive_paths) {
    if (prepared.cancelled || asks_cancel(is_cancelled)) {
      prepared.cancelled = true;
      break;
    }
    ZipExtractResult extracted;
    if (!extract_zip) {
      extracted.error = "ZIP extraction is unavailable.";
    } else {
      try {
        extracted = extract_zip(archive, is_cancelled);
      } catch (const std::exception& e) {
        extracted.error = e.what();
      } catch (...) {
        extracted.error = "Unknown ZIP extraction failure.";
      }
    }
    if (options.progress != nullptr) options.progress->sources_done.fetch_add(1);
    if (!extracted.ok) {
      prepared.errors.push_back(archive + ": ZIP import failed; this archive was not added. " + extracted.error);
      continue;
    }
    if (!extracted.cache_notice.empty()) prepared.cleanup_notices.push_back(archive + ": " + extracted.cache_notice);
    count_known_sources(options.progress, extracted.image_paths.size());
    ProductGuiPreparedImportContainer container;
    container.kind = 2;
    container.source_path = archive;
    prepare_groups(prepared, container, extracted.image_paths, is_cancelled, options);
    if (container.groups.empty() && !prepared.cancelled) prepared.errors.push_back(archive + kNoArchiveImages);
    prepared.containers.push_back(std::move(container));
  }

  if (asks_cancel(is_cancelled)) prepared.cancelled = true;
  if (prepared.containers.empty() && prepared.errors.empty() && !prepared.cancelled) {
    prepared.errors.push_back("No supported image, PDF, folder, or ZIP files were found.");
  }
  return prepared;
}

ProductGuiImportTask::~ProductGuiImportTask() {
  request_cancel();
  if (pending.valid()) pending.wait();
}

void ProductGuiImportTask::start(std::vector<std::string> paths, ProductGuiImportSessionSettings settings,
                                 ProductGuiZipExtractor extract_zip, std::optional<HotFolderReadyFile> hot_folder_origin) {
  if (pending.valid()) throw std::logic_error("Import worker is already active.");
  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto shared_progress = std::make_shared<ProductGuiImportProgress>();
  pending = std::async(std::launch::async, [flag, shared_progress, paths = std::move(paths), settings,
                                            extract_zip = std::move(extract_zip),
                                            origin = std::move(hot_folder_origin)]() -> ProductGuiPreparedImport {
    const ImportCancelQuery is_cancelled = [flag] { return flag->load(); };
    ProductGuiImportPreparationOptions options;
    options.progress = shared_progress.get();
    options.cancel_flag = flag.get();
    try {
      ProductGuiPreparedImport prepared = prepare_product_gui_import(paths, settings, extract_zip, is_cancelled, options);
      if (!prepared.cancelled && origin && origin->kind == HotFolderSourceKind::directory) {
        check_hot_folder_directory(prepared, *origin, flag.get());
      }
      return prepared;
    } catch (const std::exception& e) {
      return unfinished_preparation(settings, flag->load(), e.what());
    } catch (...) {
      return unfinished_preparation(settings, flag->load(), "Unknown failure.");
    }
  });
  cancel_flag = std::move(flag);
  progress = std::move(shared_progress);
}

std::optional<ProductGuiPreparedImport> ProductGuiImportTask::take_ready() {
  if (!pending.valid()) return std::nullopt;
  if (pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
  ProductGuiPreparedImport prepared = pending.get();
  if (cancel_flag && cancel_flag->load()) prepared.cancelled = true;
  return prepared;
}

}  // namespace dtf::gui::runtime

#pragma once

// Reading import sources off the GUI thread: a path list becomes prepared
// containers (the plain files, each folder, each extracted archive) holding
// import items, plus one message per source that cannot be used. The task
// runs one preparation on a thread of its own; the runtime collects the
// result without waiting from its pump. Nothing here touches the workspace.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/hotfolder_source.h"
#include "runtime/import/import_path_planning.h"
#include "runtime/import/zip_name_test.h"

namespace dtf::gui::runtime {

struct ProductGuiImportSessionSettings {
  bool group_pdf_pages = false;    // a multi-page PDF becomes a new nest
  std::uint32_t folder_target = 0;  // 0: a folder's images go to the list; else into a new nest
  std::uint32_t zip_target = 0;     // the same for an archive
};

struct ProductGuiPreparedImportContainer {
  std::int32_t kind = 0;  // 0 plain files, 1 folder, 2 ZIP archive
  std::string source_path;  // empty for plain files
  std::vector<FileImportGroup> groups;  // groups without an error, in source order
};

struct ProductGuiPreparedImport {
  ProductGuiImportSessionSettings settings;
  std::vector<ProductGuiPreparedImportContainer> containers;  // plain files, folders, archives
  std::vector<std::string> errors;           // one per source not added
  std::vector<std::string> cleanup_notices;  // archive + ": " + its cache notice
  bool cancelled = false;
};

// How far the reading has got, for the window's progress: sources read out
// of those known so far. Written by the preparation, read from any thread.
struct ProductGuiImportProgress {
  std::atomic<std::uint64_t> sources_total{0};
  std::atomic<std::uint64_t> sources_done{0};
};

using ProductGuiZipExtractor = std::function<ZipExtractResult(const std::string& archive, const ImportCancelQuery&)>;

struct ProductGuiImportPreparationOptions {
  ProductGuiImportProgress* progress = nullptr;
  // Asked inside content hashes as well, so a cancel does not wait for a
  // large file to be read to its end. May be null.
  const std::atomic<bool>* cancel_flag = nullptr;
  // Sources read at once; 0: up to four, fewer on small machines.
  std::size_t reader_threads = 0;
};

// Plans the paths, reads every image source (identity, version, readable
// metadata; several at once), lists the folders and extracts the archives.
// Throws only for failures outside the sources themselves.
ProductGuiPreparedImport prepare_product_gui_import(const std::vector<std::string>& paths,
                                                    const ProductGuiImportSessionSettings& settings,
                                                    const ProductGuiZipExtractor& extract_zip,
                                                    const ImportCancelQuery& is_cancelled,
                                                    const ProductGuiImportPreparationOptions& options = {});

// Appends one group per usable path to the container and one error per
// other path; stops (marking the import cancelled) once the query says so.
void prepare_groups(ProductGuiPreparedImport& prepared, ProductGuiPreparedImportContainer& container,
                    const std::vector<std::string>& paths, const ImportCancelQuery& is_cancelled,
                    const ProductGuiImportPreparationOptions& options = {});

class ProductGuiImportTask {
 public:
  ProductGuiImportTask() = default;
  // Cancels a running preparation, waits for it and drops its result.
  ~ProductGuiImportTask();
  ProductGuiImportTask(const ProductGuiImportTask&) = delete;
  ProductGuiImportTask& operator=(const ProductGuiImportTask&) = delete;

  // Starts the preparation on a thread of its own. Throws std::logic_error
  // "Import worker is already active." while a preparation is held, and
  // lets a refused thread through.
  void start(std::vector<std::string> paths, ProductGuiImportSessionSettings settings, ProductGuiZipExtractor extract_zip,
             std::optional<HotFolderReadyFile> hot_folder_origin = std::nullopt);
  // The prepared import once the thread has finished, else nothing; never waits.
  std::optional<ProductGuiPreparedImport> take_ready();
  // A preparation is held (running or finished and not taken).
  bool active() const { return pending.valid(); }
  void request_cancel() {
    if (cancel_flag) cancel_flag->store(true);
  }
  std::uint64_t sources_done() const { return progress ? progress->sources_done.load() : 0; }
  std::uint64_t sources_total() const { return progress ? progress->sources_total.load() : 0; }

  std::shared_ptr<std::atomic<bool>> cancel_flag;
  std::future<ProductGuiPreparedImport> pending;
  std::shared_ptr<ProductGuiImportProgress> progress;
};

}  // namespace dtf::gui::runtime

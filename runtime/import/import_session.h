#pragma once

// Applying a prepared import to the workspace on the GUI thread, in slices:
// every import item becomes a row, the pages of a multi-page PDF and the
// images of a folder or archive can be gathered into a new nest, the new
// rows are selected, and one result says what was added and what went
// wrong. Each slice adds at most a given number of items and stops after
// about 8 ms, so the runtime's 16 ms pump keeps the window responsive.
//
// The session knows nothing of the workspace: it reaches the runtime only
// through its callbacks, which the runtime installs once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/contract/command_types.h"
#include "runtime/import/import_task.h"

namespace dtf::gui::runtime {

struct ProductGuiImportSessionMetrics {
  std::uint64_t prep_rows = 0;
  std::uint64_t preview_pending = 0;
  std::uint64_t preview_active = 0;
};

// Each may be empty; the session then behaves as noted.
struct ProductGuiImportSessionCallbacks {
  std::function<ProductGuiImportSessionSettings()> settings;  // empty: all zero
  std::function<ProductGuiImportSessionMetrics()> metrics;    // empty: all zero
  // Adds one row; its id, or nothing. Empty: every item fails.
  std::function<std::optional<std::string>(const FileImportSpec&)> add_file;
  // Moves the rows into a new nest; the moved rows' ids. Empty: grouping fails.
  std::function<std::vector<std::string>(const std::vector<std::string>& row_ids, const std::string& nest_name,
                                         bool expanded, bool refresh_preview)>
      move_to_new_nest;
  std::function<std::string()> current_nest_id;
  std::function<void(const std::vector<std::string>& row_ids, const dtf::qtui::UiWindowContext& window)> select_rows;
  std::function<void()> rebuild_preview;
  std::function<void(const std::string& line)> append_log_line;
  std::function<void(const std::string& line)> append_perf_line;
  std::function<std::string(const std::string& path)> display_path;        // empty: the path itself
  std::function<std::string(const std::string& path)> perf_name_for_path;  // empty: the path itself
  std::function<std::string(const std::string& path)> file_stem;           // empty: the path itself
  std::function<ZipExtractResult(const std::string& archive)> extract_zip;
  std::function<bool()> select_first_only;  // empty: false
};

struct ProductGuiImportApplyResult {
  dtf::qtui::CommandResult command;
  std::vector<std::string> row_ids;           // every added row, with its id after any nest move
  std::vector<std::string> created_nest_ids;  // one per grouped multi-page PDF
  std::uint64_t added_count = 0;
  std::uint64_t problem_count = 0;
  std::vector<std::string> cleanup_notices;
  bool cancelled = false;
};

class ProductGuiImportSession {
 public:
  struct Application {
    ProductGuiPreparedImport prepared;
    dtf::qtui::UiWindowContext window;
    ProductGuiImportApplyResult result;
    std::uint64_t container_index = 0;
    std::uint64_t group_index = 0;
    std::uint64_t spec_index = 0;
    std::uint64_t processed_items = 0;
    std::uint64_t total_items = 0;
    std::vector<std::string> group_rows;
    std::vector<std::string> container_rows;
    std::vector<std::string> selection_rows;
  };

  void configure_callbacks(ProductGuiImportSessionCallbacks callbacks);
  bool active() const { return application_.has_value(); }
  // Items attempted and items to add of the import being applied; (0, 0) when none.
  std::uint64_t processed_items() const { return application_ ? application_->processed_items : 0; }
  std::uint64_t total_items() const { return application_ ? application_->total_items : 0; }

  // Throws std::logic_error "An import is already being applied." while active.
  void begin_prepared(ProductGuiPreparedImport prepared, dtf::qtui::UiWindowContext window, bool discard_on_errors);
  // The next slice; the result once the import has ended, else nothing.
  std::optional<ProductGuiImportApplyResult> apply_next(std::uint64_t max_items, bool cancel);

  // Synchronous imports: prepare on the calling thread and apply to the end.
  dtf::qtui::CommandResult add_paths(const std::vector<std::string>& paths, const dtf::qtui::UiWindowContext& window);
  std::vector<std::string> import_image_paths(const std::vector<std::string>& paths, bool group_pdf_pages,
                                              std::vector<std::string>* created_nest_ids = nullptr);
  void import_folder_paths(const std::string& folder, const std::vector<std::string>& image_paths);
  void import_zip_archive(const std::string& archive);

  ProductGuiImportSessionSettings settings() const;
  ProductGuiImportSessionMetrics metrics() const;
  std::string display_path(const std::string& path) const;
  std::string perf_name_for_path(const std::string& path) const;
  std::string file_stem(const std::string& path) const;
  void append_log_line(const std::string& line) const;
  void append_perf_line(const std::string& line) const;

 private:
  void add_item(Application& app, const FileImportSpec& spec);
  void finish_group(Application& app, const FileImportGroup& group);
  void finish_container(Application& app, const ProductGuiPreparedImportContainer& container);
  std::vector<std::string> group_into_new_nest(const std::vector<std::string>& rows, const std::string& name,
                                               bool expanded, bool refresh_preview) const;
  ProductGuiImportApplyResult finish(Application& app);
  ProductGuiImportApplyResult apply_to_end(ProductGuiPreparedImport prepared, const dtf::qtui::UiWindowContext& window);

  ProductGuiImportSessionCallbacks callbacks_;
  std::optional<Application> application_;
};

}  // namespace dtf::gui::runtime

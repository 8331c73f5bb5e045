#include "runtime/import/import_session.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/foundation/error_contracts.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::CommandResult;

constexpr std::uint64_t kSliceItems = 32;
// A slice ends once more than this has passed since it began; the check
// runs before every item but the first, so a slice always adds one item.
constexpr std::chrono::nanoseconds kSliceBudget{7'999'999};

std::string with_recovery_id(const std::string& message) {
  return format_recovery_error_message(RecoveryErrorFlow::Input, message);
}

std::size_t item_count(const ProductGuiPreparedImport& prepared) {
  std::size_t count = 0;
  for (const ProductGuiPreparedImportContainer& container : prepared.containers) {
    for (const FileImportGroup& group : container.groups) count += group.specs.size();
  }
  return count;
}

void append(std::vector<std::string>& to, std::vector<std::string>& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  from.clear();
}

}  // namespace

void ProductGuiImportSession::configure_callbacks(ProductGuiImportSessionCallbacks callbacks) {
  callbacks_ = std::move(callbacks);
}

ProductGuiImportSessionSettings ProductGuiImportSession::settings() const {
  return callbacks_.settings ? callbacks_.settings() : ProductGuiImportSessionSettings{};
}

ProductGuiImportSessionMetrics ProductGuiImportSession::metrics() const {
  return callbacks_.metrics ? callbacks_.metrics() : ProductGuiImportSessionMetrics{};
}

std::string ProductGuiImportSession::display_path(const std::string& path) const {
  return callbacks_.display_path ? callbacks_.display_path(path) : path;
}

std::string ProductGuiImportSession::perf_name_for_path(const std::string& path) const {
  return callbacks_.perf_name_for_path ? callbacks_.perf_name_for_path(path) : path;
}

std::string ProductGuiImportSession::file_stem(const std::string& path) const {
  return callbacks_.file_stem ? callbacks_.file_stem(path) : path;
}

void ProductGuiImportSession::append_log_line(const std::string& line) const {
  if (callbacks_.append_log_line) callbacks_.append_log_line(line);
}

void ProductGuiImportSession::append_perf_line(const std::string& line) const {
  if (callbacks_.append_perf_line) callbacks_.append_perf_line(line);
}

void ProductGuiImportSession::begin_prepared(ProductGuiPreparedImport prepared, dtf::qtui::UiWindowContext window,
                                             bool discard_on_errors) {
  if (application_) throw std::logic_error("An import is already being applied.");
  Application app;
  app.result.problem_count = prepared.errors.size();
  app.result.cleanup_notices = prepared.cleanup_notices;
  for (const std::string& notice : prepared.cleanup_notices) append_log_line("[WARN] ZIP cache cleanup: " + notice);
  for (const std::string& error : prepared.errors) append_log_line("[ERROR] Import: " + error);
  if (prepared.cancelled || (discard_on_errors && !prepared.errors.empty())) prepared.containers.clear();
  app.result.cancelled = prepared.cancelled;
  app.total_items = item_count(prepared);
  app.prepared = std::move(prepared);
  app.window = std::move(window);
  application_ = std::move(app);
}

void ProductGuiImportSession::add_item(Application& app, const FileImportSpec& spec) {
  ++app.spec_index;
  ++app.processed_items;
  try {
    std::optional<std::string> id;
    if (callbacks_.add_file) id = callbacks_.add_file(spec);
    if (id && !id->empty()) {
      app.group_rows.push_back(std::move(*id));
      ++app.result.added_count;
      return;
    }
    append_log_line("[ERROR] Import: " + spec.display_name + ": could not add this item to the workspace.");
  } catch (const std::exception& e) {
    append_log_line("[ERROR] Import: " + spec.display_name + ": " + e.what());
  } catch (...) {
    append_log_line("[ERROR] Import: " + spec.display_name + ": unknown failure.");
  }
  ++app.result.problem_count;
}

std::vector<std::string> ProductGuiImportSession::group_into_new_nest(const std::vector<std::string>& rows,
                                                                      const std::string& name, bool expanded,
                                                                      bool refresh_preview) const {
  if (!callbacks_.move_to_new_nest) return {};
  try {
    return callbacks_.move_to_new_nest(rows, name, expanded, refresh_preview);
  } catch (const std::exception& e) {
    append_log_line(std::string("[ERROR] Import grouping stopped: ") + e.what());
  } catch (...) {
    append_log_line("[ERROR] Import grouping stopped: unknown failure.");
  }
  return {};
}

void ProductGuiImportSession::finish_group(Application& app, const FileImportGroup& group) {
  const bool all_pages_added = app.group_rows.size() == group.specs.size();
  if (app.prepared.settings.group_pdf_pages && group.page_count >= 2 && all_pages_added && app.group_rows.size() >= 2) {
    const std::string name = file_stem(group.source_path);
    std::vector<std::string> moved = group_into_new_nest(app.group_rows, name, true, true);
    if (moved.size() == app.group_rows.size()) {
      app.group_rows = std::move(moved);
      if (callbacks_.current_nest_id) app.result.created_nest_ids.push_back(callbacks_.current_nest_id());
      append_log_line("Multi-page PDF imported to nest: " + name + " (" + std::to_string(group.page_count) +
                      " page(s)).");
    } else {
      ++app.result.problem_count;
      append_log_line("[ERROR] Import: " + group.source_path +
                      ": not all PDF pages could be grouped into the requested nest. Added items remain in the "
                      "workspace; check the list before printing.");
    }
  }
  append(app.container_rows, app.group_rows);
  app.spec_index = 0;
  ++app.group_index;
}

void ProductGuiImportSession::finish_container(Application& app, const ProductGuiPreparedImportContainer& container) {
  if (container.kind == 0) {
    app.selection_rows.insert(app.selection_rows.end(), app.container_rows.begin(), app.container_rows.end());
  } else if (!app.container_rows.empty()) {
    const ProductGuiImportSessionSettings& current = app.prepared.settings;
    const std::uint32_t target = container.kind == 1 ? current.folder_target : current.zip_target;
    bool grouped = true;
    if (target != 0) {
      std::vector<std::string> moved =
          group_into_new_nest(app.container_rows, file_stem(container.source_path), false, false);
      if (moved.size() != app.container_rows.size()) {
        grouped = false;
        ++app.result.problem_count;
        append_log_line("[ERROR] Import: " + container.source_path +
                        ": not all items could be grouped into the requested nest. Added items remain in the "
                        "workspace; check the list before printing.");
      } else {
        app.container_rows = std::move(moved);
      }
    }
    if (grouped) {
      append_log_line(std::string(container.kind == 1 ? "Folder" : "ZIP") + " imported to " +
                      (target == 0 ? "list: " : "nest: ") + display_path(container.source_path) + " (" +
                      std::to_string(app.container_rows.size()) + " file(s)).");
    }
  }
  append(app.result.row_ids, app.container_rows);
  app.group_index = 0;
  ++app.container_index;
}

std::optional<ProductGuiImportApplyResult> ProductGuiImportSession::apply_next(std::uint64_t max_items, bool cancel) {
  if (!application_) return std::nullopt;
  Application& app = *application_;
  const auto started = std::chrono::steady_clock::now();
  if (cancel) app.result.cancelled = true;
  if (!app.result.cancelled) {
    const std::uint64_t limit = std::max<std::uint64_t>(max_items, 1);
    std::uint64_t handled = 0;
    while (app.container_index < app.prepared.containers.size()) {
      const ProductGuiPreparedImportContainer& container = app.prepared.containers[app.container_index];
      if (app.group_index >= container.groups.size()) {
        finish_container(app, container);
        continue;
      }
      const FileImportGroup& group = container.groups[app.group_index];
      if (app.spec_index >= group.specs.size()) {
        finish_group(app, group);
        continue;
      }
      if (handled >= limit) return std::nullopt;
      if (handled > 0 && std::chrono::steady_clock::now() - started > kSliceBudget) return std::nullopt;
      add_item(app, group.specs[app.spec_index]);
      ++handled;
    }
  }
  return finish(app);
}

ProductGuiImportApplyResult ProductGuiImportSession::finish(Application& app) {
  ProductGuiImportApplyResult& result = app.result;
  append(result.row_ids, app.container_rows);
  append(result.row_ids, app.group_rows);

  const std::string nest = callbacks_.current_nest_id ? callbacks_.current_nest_id() : std::string();
  if (app.selection_rows.empty() || !nest.empty() || !callbacks_.select_rows) {
    if (result.added_count > 0 && callbacks_.rebuild_preview) callbacks_.rebuild_preview();
  } else {
    std::vector<std::string> selection = app.selection_rows;
    if (callbacks_.select_first_only && callbacks_.select_first_only()) selection.resize(1);
    callbacks_.select_rows(selection, app.window);
  }

  std::string message = result.cancelled ? "Import cancelled. Added " : "Added ";
  message += std::to_string(result.added_count) + " item(s).";
  if (result.cancelled) message += " Remaining items were not added.";
  if (result.problem_count > 0) {
    message += " " + std::to_string(result.problem_count) +
               " import problem(s). Check the log and reimport only the failed sources; already-added items "
               "remain in the workspace.";
  }
  if (!result.cleanup_notices.empty()) {
    message +=
        " Extracted ZIP files are available, but temporary cache cleanup did not finish. You do not need to "
        "reimport the added items. See the log for details; if cleanup still cannot finish, send a diagnostic "
        "report.";
  }
  CommandResult command;
  if (result.cancelled) {
    command.status = dtf::qtui::kCommandCancelled;
    command.code = "product_gui_runtime.import_incomplete";
  } else if (result.problem_count == 0 && result.added_count > 0) {
    command.status = dtf::qtui::kCommandOk;
    command.code = "product_gui_runtime.import_paths";
  } else {
    command.status = dtf::qtui::kCommandFailed;
    command.code = "product_gui_runtime.import_incomplete";
  }
  const bool needs_id = result.problem_count > 0 || (!result.cancelled && result.added_count == 0);
  command.message = needs_id ? with_recovery_id(message) : message;
  command.presented = 0;
  result.command = std::move(command);

  ProductGuiImportApplyResult finished = std::move(result);
  application_.reset();
  const ProductGuiImportSessionMetrics figures = metrics();
  append_perf_line("event=add_paths added=" + std::to_string(finished.added_count) +
                   " problems=" + std::to_string(finished.problem_count) +
                   " cancelled=" + (finished.cancelled ? "1" : "0") + " prep_rows=" + std::to_string(figures.prep_rows) +
                   " preview_pending=" + std::to_string(figures.preview_pending) +
                   " preview_active=" + std::to_string(figures.preview_active));
  return finished;
}

ProductGuiImportApplyResult ProductGuiImportSession::apply_to_end(ProductGuiPreparedImport prepared,
                                                                  const dtf::qtui::UiWindowContext& window) {
  begin_prepared(std::move(prepared), window, false);
  for (;;) {
    if (std::optional<ProductGuiImportApplyResult> result = apply_next(kSliceItems, false)) return std::move(*result);
  }
}

CommandResult ProductGuiImportSession::add_paths(const std::vector<std::string>& paths,
                                                 const dtf::qtui::UiWindowContext& window) {
  if (paths.empty()) {
    return {dtf::qtui::kCommandFailed, "product_gui_runtime.import_empty",
            with_recovery_id("Import request had no paths."), 0};
  }
  const ProductGuiZipExtractor extract = [this](const std::string& archive, const ImportCancelQuery&) {
    if (!callbacks_.extract_zip) {
      ZipExtractResult missing;
      missing.error = "ZIP extraction callback is unavailable.";
      return missing;
    }
    return callbacks_.extract_zip(archive);
  };
  ProductGuiPreparedImport prepared = prepare_product_gui_import(paths, settings(), extract, {});
  return apply_to_end(std::move(prepared), window).command;
}

std::vector<std::string> ProductGuiImportSession::import_image_paths(const std::vector<std::string>& paths,
                                                                     bool group_pdf_pages,
                                                                     std::vector<std::string>* created_nest_ids) {
  ProductGuiPreparedImport prepared;
  prepared.settings = settings();
  prepared.settings.group_pdf_pages = group_pdf_pages;
  ProductGuiPreparedImportContainer container;
  prepare_groups(prepared, container, paths, {});
  prepared.containers.push_back(std::move(container));
  ProductGuiImportApplyResult result = apply_to_end(std::move(prepared), {});
  if (created_nest_ids != nullptr) *created_nest_ids = result.created_nest_ids;
  return result.row_ids;
}

void ProductGuiImportSession::import_folder_paths(const std::string& folder, const std::vector<std::string>& image_paths) {
  ProductGuiPreparedImport prepared;
  prepared.settings = settings();
  ProductGuiPreparedImportContainer container;
  container.kind = 1;
  container.source_path = folder;
  prepare_groups(prepared, container, image_paths, {});
  prepared.containers.push_back(std::move(container));
  apply_to_end(std::move(prepared), {});
}

void ProductGuiImportSession::import_zip_archive(const std::string& archive) { add_paths({archive}, {}); }

}  // namespace dtf::gui::runtime

#pragma once

// The preparation list as the service keeps it: finding rows, the ids of
// nests and nested files, the row policy, the nests-first order, and the
// loose file row an import item becomes.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/contract/preparation_row.h"
#include "runtime/import/import_path_planning.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The row with exactly that id (linear search, first match), or null.
const dtf::qtui::PreparationRow* find_preparation_row_const(const ProductQtRuntimeService& service,
                                                            std::string_view id);
dtf::qtui::PreparationRow* find_preparation_row(ProductQtRuntimeService& service, std::string_view id);
// The text after "nest:", else the id unchanged (per-source stores key on it).
std::string nest_key_from_row_id(std::string_view id);
// The id a nested file had as a loose row; the row id itself otherwise.
std::string nested_source_id_from_row_id(std::string_view row_id, std::string_view parent_id);
// Marks the row as bound to a queued or running RIP job (or releases it).
void mark_preparation_row_active_rip(ProductQtRuntimeService& service, const std::string& row_id, bool active);

// Adds the loose file row of one import item at the end of the list and
// schedules its preview; its id ("file:" and the next counter value). The
// row takes the nest mode and filename-copies rule of the import being
// applied (else of the current settings), and the source identity the
// import read is recorded on its metadata. Throws std::invalid_argument
// "Import page metadata is incomplete; no row was added." for an item whose
// page is not below its page count; nothing changes then.
std::string add_runtime_import_file_row(ProductQtRuntimeService& service, const FileImportSpec& spec);
// The path's file name; "Untitled" for an empty path.
std::string runtime_path_title(const std::string& path);

}  // namespace dtf::gui::runtime

namespace dtf::gui {

// A loose file (kind "file", no parent) with more than one copy.
bool runtime_row_can_edit_single_copy(const dtf::qtui::PreparationRow& row);
// Recomputes the row's derived policy fields (copies caption, single-copy editing).
void refresh_runtime_row_policy(dtf::qtui::PreparationRow& row);

}  // namespace dtf::gui

namespace dtf::qtui {

// The list's own id readers: empty on any mismatch, which the list checks
// reject.
std::string nest_key_from_row_id(std::string_view id);
std::string nested_source_id(const PreparationRow& row);

// Stable partition: nest and nest-file rows before the other rows; true when
// the order changed.
bool normalize_preparation_rows_nests_first(std::vector<PreparationRow>& rows);

}  // namespace dtf::qtui

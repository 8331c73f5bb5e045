#pragma once

// Loading the file previews (metadata and thumbnails) of preparation rows
// on workers, urgent rows first.

#include <string>

#include "runtime/contract/preparation_row.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Queues the loading of the row's preview.
void schedule_runtime_file_preview_load(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                                        bool urgent);
// Snapshot poll: applies finished metadata and thumbnail tasks; true when
// any row's metadata changed.
bool poll_runtime_file_previews(ProductQtRuntimeService& service);
bool runtime_file_preview_work_pending_for_row(const ProductQtRuntimeService& service, const std::string& row_id);
// Requests or tasks are pending (snapshot activity flag).
bool runtime_file_preview_work_active(const ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime

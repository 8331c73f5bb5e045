#pragma once

// The ready-output catalogue ("state.json" in the catalogue folder): every
// ready output with its files, row state, preview facts, send options and,
// for vendor-printer outputs, the job settings and PRN digests, written
// whole after every change, atomically and under the protection policy of
// the session documents.

#include <string>

#include <nlohmann/json.hpp>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;
class ProductGuiReadyRestoreIo;

// The catalogue's path; empty when its folder cannot be provided.
std::string runtime_ready_rip_output_state_path(const ProductQtRuntimeService& service);

// The document as it would be written now. Throws std::invalid_argument
// "Unknown Ready queue detail kind." for a row whose detail kind is
// neither 0 nor 1.
nlohmann::json build_runtime_ready_rip_outputs_document(const ProductQtRuntimeService& service);

// Writes the catalogue now; false when the write was not confirmed (the
// failure is logged and, unless the catalogue is protected, shown). With
// a restore IO object the write runs through it and may throw its
// Cancelled, but only before the file was touched.
bool persist_runtime_ready_rip_outputs_state(ProductQtRuntimeService& service);
bool persist_runtime_ready_rip_outputs_state(ProductQtRuntimeService& service, ProductGuiReadyRestoreIo* io);

}  // namespace dtf::gui::runtime

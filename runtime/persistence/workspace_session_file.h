#pragma once

// The workspace session document ("workspace_session.json"): the
// preparation list, its selection and every row's processing choices,
// written whole and atomically after every change a restart must keep, and
// read back at start-up all or nothing.

#include <string>

#include <nlohmann/json.hpp>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// "workspace_session.json" in the user configuration folder (beside
// settings.json when that cannot be found); empty when neither exists.
std::string runtime_preparation_session_state_path(const ProductQtRuntimeService& service);

// The document as it would be written now (version 2).
nlohmann::json build_runtime_preparation_session_document(const ProductQtRuntimeService& service);

// Writes the session now. False when nothing was written because there is
// no path or the saved session is protected (it could not be restored and
// the close flow has not permitted replacing it); throws std::runtime_error
// with the reason when a write failed, leaving the previous file.
bool persist_runtime_preparation_session_state(ProductQtRuntimeService& service);

// The same for the automatic saves after an edit, an import or a RIP: a
// failed write is logged and shown, never thrown; false when nothing was
// written.
bool save_runtime_preparation_session_state(ProductQtRuntimeService& service) noexcept;

}  // namespace dtf::gui::runtime

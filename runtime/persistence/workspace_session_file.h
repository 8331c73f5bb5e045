#pragma once

// The workspace session document ("workspace_session.json"): the
// preparation list, selection and per-row state, written atomically.

#include <string>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// "workspace_session.json" in the user configuration folder; empty when
// that folder cannot be provided.
std::string runtime_preparation_session_state_path(const ProductQtRuntimeService& service);

// Writes the session now; false when the write was not confirmed (or not
// allowed while the saved session awaits recovery).
bool persist_runtime_preparation_session_state(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime

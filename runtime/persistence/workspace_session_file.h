#pragma once

// The workspace session document ("workspace_session.json"): the
// preparation list, selection and per-row state, written atomically.

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Writes the session now; false when the write was not confirmed (or not
// allowed while the saved session awaits recovery).
bool persist_runtime_preparation_session_state(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime

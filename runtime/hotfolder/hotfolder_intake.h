#pragma once

// What the snapshot builder takes from the hot-folder session: log lines,
// history events, sources that vanished and, when no import runs, one ready
// file to import.

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Intake is allowed only while no import, cache clean-up, close or update
// launch is under way; otherwise ready files stay queued in the session.
bool runtime_hotfolder_intake_allowed(const ProductQtRuntimeService& service);
void take_runtime_hotfolder_intake(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime

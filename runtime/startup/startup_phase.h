#pragma once

// The start-up's progress as diagnostics breadcrumbs: one
// "gui_startup_phase" with the field "phase" before each step, so that a
// report of a start that hung or crashed names the step it was in.

namespace dtf::gui::runtime {

void record_gui_startup_phase(const char* phase);

}  // namespace dtf::gui::runtime

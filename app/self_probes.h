#pragma once

// The headless answers of the program: the self-probes (off-screen windows
// checked and reported as one line of JSON), the About dialog switch and
// the nesting bench. Probes that belong to windows this build does not
// have report "ok" false with a sentence that says so, never a pretended
// success.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/startup/runtime_options.h"

namespace dtf::gui::runtime {

// Compact (no white space), keys in lexicographic order, UTF-8 unescaped;
// invalid UTF-8 bytes are replaced rather than thrown on.
std::string compact_json(const nlohmann::json& document);

// Creates and destroys the application object; runs before any exists.
std::string probe_qt_application_lifecycle_json();

// The first probe or one-shot window the options ask for, with its exit
// code; nothing when none was asked for.
std::optional<int> run_selected_self_probe(const ProductGuiRuntimeOptions& options);

// The nesting benchmark over the arguments after "--nest-bench".
int run_nest_bench_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace dtf::gui::runtime

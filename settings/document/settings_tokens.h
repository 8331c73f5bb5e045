#pragma once

#include <string>

namespace dtf {

// Normalisers of the enumeration tokens of settings.json. Each yields the
// one canonical token the settings hold and the file stores; `out` is
// written only on true and may be the string that holds `token`. None of
// them throws.

// Folded: "auto" (also empty), "prt", "prn", "png", "bigtiff" (bigtif, tiff,
// tif), "custom" (user, other).
bool normalize_output_file_extension_mode(const std::string& token, std::string& out);
// Lowered: "box", "vector" (contour, experimental_contour), "vector_grouped"
// (grouped_vector, group, grouped, group_nest).
bool normalize_default_nesting_mode(const std::string& token, std::string& out);
// Lowered: "file", "tavik", "tcp" (port, network), "hoson_direct" (direct,
// direct_print).
bool normalize_output_target(const std::string& token, std::string& out);
// Lowered: "top" (above), "bottom", "both" (top_bottom, top+bottom).
bool normalize_sheet_annotation_placement(const std::string& token, std::string& out);
// Folded: "synthetic_small", "synthetic_mix", "synthetic_large", "custom".
bool normalize_autotune_input_workload_token(const std::string& token, std::string& out);
// Folded: "smoke", "quick", "full".
bool normalize_autotune_input_preset_token(const std::string& token, std::string& out);

// A free-text file extension, trimmed and without leading dots, checked for
// characters a file name cannot carry. `out` always receives the cleaned
// text; on false `error` (when given) receives one sentence.
bool normalize_custom_output_file_extension(const std::string& text, std::string& out, std::string* error);

}  // namespace dtf

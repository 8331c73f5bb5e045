#pragma once

#include <cstdint>
#include <string>

// The centre preview follows the selection.

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Rebuilds the preview from the current preparation (or ready-output)
// selection and records which row it shows.
void rebuild_preview_from_selection(ProductQtRuntimeService& service);
// The single-file sheet's signature: the row id's hash mixed with the row's
// preview-effect signature, so equal effects give equal signatures.
std::uint64_t single_file_preview_content_signature(std::uint64_t effect_signature, const std::string& row_id);

}  // namespace dtf::gui::runtime

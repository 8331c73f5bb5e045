#pragma once

// The runtime's helpers around source identities: the path form rows are
// compared by, capturing an identity from a path, comparing two identities,
// and the identity of a source a hot folder handed over.

#include <string>

#include "core/foundation/hotfolder_source.h"
#include "core/foundation/source_identity.h"

namespace dtf::gui::runtime {

// Absolute and lexically normal; links are not resolved, case is kept.
std::string normalize_product_gui_source_path_utf8(const std::string& path);
// A source-backed identity of the path as an image file (an empty path is
// not source-backed); the version token is left to the caller.
SourceIdentitySnapshot capture_product_gui_source_identity(const std::string& path);
// Same kind, and the same path (ignoring ASCII case and separators), or the
// same fingerprint, or the same content signature with equal size and time.
bool product_gui_source_identity_matches(const SourceIdentitySnapshot& a, const SourceIdentitySnapshot& b);
// The identity a ready file describes.
SourceIdentitySnapshot product_gui_source_identity_from_hotfolder_ready(const HotFolderReadyFile& ready);

}  // namespace dtf::gui::runtime

#pragma once

// The preview sheets stored beside a ready output, read back at start-up.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/contract/preview_model.h"
#include "runtime/startup/ready_restore_io.h"

namespace dtf::gui::runtime {

// Largest stored preview-sheet document read back.
inline constexpr std::uint64_t kStoredPreviewSheetsByteCap = 64ull * 1024 * 1024;

// The sheets of the output's "preview_sheets.json" in its item folder
// `<root>/<output_id>` (the ready-output area of the working folder when
// `root` is empty). Empty when the store is absent or the working folder
// does not allow it. The saved id is outside input: anything but one plain
// path component, or a folder that resolves outside the verified store
// root, is refused with an exception, as is invalid stored content. Throws
// Cancelled when the operator has cancelled.
std::vector<dtf::qtui::PreviewSheet> restore_runtime_rip_output_preview_store(const std::string& output_id,
                                                                              const std::string& root,
                                                                              ProductGuiReadyRestoreIo& io);

// A plain file or folder name: not empty, at most 255 bytes, no separator,
// no NUL, not "." or "..".
bool plain_path_component(const std::string& name);

// Turns a stored preview-sheet document back into sheets; throws on
// content it cannot trust.
std::vector<dtf::qtui::PreviewSheet> decode_stored_preview_sheets(const nlohmann::json& document);

}  // namespace dtf::gui::runtime

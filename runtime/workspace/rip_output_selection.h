#pragma once

// The ready-output selection the window asks for, the files a selection
// stands for, the name and folder proposed for saving them, and the copies
// made when the operator saves.

#include <string>
#include <vector>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

inline constexpr const char* kRipOutputGroupKind = "rip_output_group";

dtf::qtui::CommandResult select_rip_output_with_result(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                                       const dtf::qtui::UiWindowContext& context);

// The print files of the outputs (a group's files once, whatever else of it
// is named), in first-seen order.
std::vector<std::string> runtime_rip_output_paths_for_ids(const ProductQtRuntimeService& service,
                                                          const std::vector<std::string>& ids);
// The output's file name in the folder outputs are saved to by default.
std::string runtime_rip_output_default_save_path(const ProductQtRuntimeService& service, const std::string& id);
// The extension of the path without its dot, letter case kept; "prt" when
// it has none.
std::wstring runtime_save_dialog_default_extension(const std::string& path);

// Copies the output's one file to `destination`. The file there is replaced
// only once the copy is complete, so a failed copy leaves it as it was.
bool copy_runtime_rip_output_to_path(const ProductQtRuntimeService& service, const std::string& id,
                                     const std::string& destination, std::string& error);
// Copies the outputs' files into `folder` under their file names. Outputs
// of one save that share a file name are kept apart ("name (2).prt")
// instead of overwriting each other; the first failure stops the copy.
bool copy_runtime_rip_outputs_to_folder(const ProductQtRuntimeService& service, const std::vector<std::string>& ids,
                                        const std::string& folder, std::string& error);

}  // namespace dtf::gui::runtime

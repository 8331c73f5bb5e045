#pragma once

// The handler of the file-import command family: add files, a folder or an
// archive through the pickers, then import.

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

dtf::qtui::CommandResult handle_file_import_command(ProductQtRuntimeService& service,
                                                    const dtf::qtui::MainWindowCommandRequest& request,
                                                    const dtf::qtui::UiWindowContext& context);

}  // namespace dtf::gui::runtime

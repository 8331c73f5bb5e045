// Stands in until the import commands open their pickers: refused.
#include "runtime/import/import_command_handler.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandResult handle_file_import_command(ProductQtRuntimeService&,
                                                    const dtf::qtui::MainWindowCommandRequest&,
                                                    const dtf::qtui::UiWindowContext&) {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.import_unavailable",
          "Importing files is not available in this build.", 0};
}

}  // namespace dtf::gui::runtime

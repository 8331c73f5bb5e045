#pragma once

// The one runtime service of a GUI session. It owns all runtime state behind
// the main window and implements the window's runtime interface. Its state
// is held in member groups, one struct per topic, each in its own header;
// everything the service does beyond the window interface is a free
// function `xyz(ProductQtRuntimeService&, ...)` in this namespace, declared
// in the header of its topic.
//
// All of it belongs to the GUI thread; workers share only atomics,
// mutex-guarded texts and futures, and reach the window through the posting
// functions of runtime/host/window_posting.h.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/contract/command_types.h"
#include "runtime/contract/main_window_runtime_service.h"
#include "runtime/contract/main_window_snapshot.h"
#include "runtime/direct_print/direct_print_runtime_state.h"
#include "runtime/dispatch/runtime_dispatch.h"
#include "runtime/events/runtime_state.h"
#include "runtime/hotfolder/hotfolder_state.h"
#include "runtime/import/import_state.h"
#include "runtime/outputs/output_state.h"
#include "runtime/preview/preview_state.h"
#include "runtime/rip/rip_state.h"
#include "runtime/rip/send_state.h"
#include "runtime/service/runtime_config_state.h"
#include "runtime/service/update_state.h"
#include "runtime/service/worker_pools.h"
#include "runtime/workspace/source_finalization_state.h"
#include "runtime/workspace/workspace_state.h"
#include "runtime/zip_cache/zip_cache_state.h"
#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService final : public dtf::qtui::MainWindowRuntimeService,
                                      public std::enable_shared_from_this<ProductQtRuntimeService> {
 public:
  // Builds the members, wires the callbacks and runs the start-up phases
  // (settings, hot folder, preparation list, ready outputs, print queue).
  ProductQtRuntimeService(RipSettings settings, JobSettings job_settings);
  // Stops every session and task in a fixed order and saves what persists.
  ~ProductQtRuntimeService() override;
  ProductQtRuntimeService(const ProductQtRuntimeService&) = delete;
  ProductQtRuntimeService& operator=(const ProductQtRuntimeService&) = delete;

  dtf::qtui::CommandAvailability command_availability(const dtf::qtui::MainWindowCommandRequest& request) override;
  dtf::qtui::CommandResult dispatch_command_result(const dtf::qtui::MainWindowCommandRequest& request,
                                                   const dtf::qtui::UiWindowContext& context) override;
  dtf::qtui::MainWindowSnapshot query_snapshot() override;
  UiLanguage query_language() override;
  bool pump_import_work() override;
  void dispatch_command(const dtf::qtui::MainWindowCommandRequest& request, std::uint64_t window_id) override;

  // Adds files, folders or archives to the preparation list (window 0: none).
  dtf::qtui::CommandResult add_paths(std::vector<std::string> paths, std::uint64_t window_id);
  // Reloads the Direct Print profile the settings name.
  void refresh_direct_print_profile();
  // True when the window may close now; otherwise fills the reason.
  bool prepare_close(std::string& reason);

  // Member groups, in the order they are built (and destroyed in reverse).
  ProductGuiRuntimeState state;
  RuntimeDispatch dispatch;
  RuntimeConfigState config;
  WorkspaceState workspace;
  RipState rip;
  SendState send;
  PreviewState previews;
  HotFolderState hotfolder;
  SourceFinalizationState finalization;
  ZipCacheState zip_cache;
  ImportState import;
  UpdateState updates;
  WorkerPools workers;
  OutputState outputs;
  DirectPrintRuntimeState direct_print;
};

}  // namespace dtf::gui::runtime

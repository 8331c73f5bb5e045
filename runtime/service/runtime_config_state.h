#pragma once

// The service's settings and persistence members: the application and job
// settings in force, the normalised image-processing copy that previews and
// probes use, the preview background, and the flags that decide whether the
// workspace and the ready-output catalogue may be saved.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/startup/session_restore_path.h"
#include "settings/document/image_processing_settings.h"
#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"

namespace dtf::gui::runtime {

struct RuntimeConfigState {
  RipSettings settings;
  JobSettings job_settings;
  ImageProcessingSettings image_processing;
  std::string preview_background_mode = "checkerboard";  // or "solid"
  std::uint32_t preview_background_rgb = 0x111820;
  bool ready_catalog_saved = true;  // the last catalogue write was confirmed
  bool ready_catalog_autosave_allowed = true;
  bool workspace_session_autosave_allowed = true;
  std::vector<StartupRestoreNotice> startup_notices;  // taken over by the shell
  // Set when the operator cancelled the ready-output restore: the shell
  // opens no window and the teardown saves nothing.
  bool do_not_persist = false;
  bool close_save = false;  // the close preparation forces the final saves
};

}  // namespace dtf::gui::runtime

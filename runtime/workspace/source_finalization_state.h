#pragma once

// The service's source-finalization session: deleting or marking processed
// the hot-folder sources of removed rows.

#include "runtime/service/runtime_hooks.h"
#include "runtime/workspace/source_finalization_session.h"

namespace dtf::gui::runtime {

struct SourceFinalizationState {
  dtf::SourceFinalizationSession session{runtime_default_source_finalizer};
};

}  // namespace dtf::gui::runtime

#pragma once

// The service's source-finalization session: deleting or marking processed
// the hot-folder sources of removed rows.

namespace dtf::gui::runtime {

struct SourceFinalizationState {};

}  // namespace dtf::gui::runtime

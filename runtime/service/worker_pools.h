#pragma once

// The service's two worker pools: one worker for authoritative processed
// sources, a few for processed detail previews.

namespace dtf::gui::runtime {

struct WorkerPools {};

}  // namespace dtf::gui::runtime

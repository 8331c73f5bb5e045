#pragma once

// The service's managed ZIP cache members: the prune session and the
// clean-up bookkeeping.

namespace dtf::gui::runtime {

struct ZipCacheState {};

}  // namespace dtf::gui::runtime

#pragma once

// The service's managed ZIP cache members: the prune session and the
// clean-up bookkeeping.

#include "runtime/zip_cache/cache_prune_session.h"

namespace dtf::gui::runtime {

struct ZipCacheState {
  dtf::ManagedImportCachePruneSession prune;
  bool polling = false;  // while the cleanup poll runs
};

}  // namespace dtf::gui::runtime

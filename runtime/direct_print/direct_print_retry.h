#pragma once

// Whether a Direct Print job that ended without printing completely can go
// back into the queue: whole (its print file is still there), or only the
// part of it that was not printed yet.

#include <optional>
#include <utility>

#include "runtime/direct_print/direct_print_runtime_state.h"

namespace dtf::gui::runtime {

// An ordinary print whose output path names a regular file now. Never throws.
bool direct_print_retry_source_available(const RuntimeDirectPrintQueueItem& item);

// The (top, bottom) fractions of the file still to print: the printed share
// is taken off the bottom of the item's region. Only with a retry source, a
// preview and a confirmed physical stop boundary, for a print that stopped
// part way.
std::optional<std::pair<double, double>> direct_print_remaining_region(const RuntimeDirectPrintQueueItem& item);

}  // namespace dtf::gui::runtime

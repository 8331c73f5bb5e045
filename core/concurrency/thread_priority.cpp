#include "core/concurrency/thread_priority.h"

#include <cstdint>

namespace dtf {

namespace {
thread_local std::int32_t background_thread_priority_scope_depth = 0;
thread_local std::int32_t foreground_thread_priority_scope_depth = 0;
}  // namespace

ScopedBackgroundThreadPriority::ScopedBackgroundThreadPriority() { ++background_thread_priority_scope_depth; }

ScopedBackgroundThreadPriority::~ScopedBackgroundThreadPriority() {
  if (background_thread_priority_scope_depth > 0) --background_thread_priority_scope_depth;
}

ScopedForegroundThreadPriority::ScopedForegroundThreadPriority() { ++foreground_thread_priority_scope_depth; }

ScopedForegroundThreadPriority::~ScopedForegroundThreadPriority() {
  if (foreground_thread_priority_scope_depth > 0) --foreground_thread_priority_scope_depth;
}

bool background_thread_priority_scope_active() { return background_thread_priority_scope_depth > 0; }

bool foreground_thread_priority_scope_active() { return foreground_thread_priority_scope_depth > 0; }

}  // namespace dtf

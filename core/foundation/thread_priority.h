#pragma once

namespace dtf {

// Marks the code that runs as background work on the current thread (pool
// workers, RIP row chunks, preview tasks). On this platform the scopes only
// record their nesting per thread; no scheduling attribute changes, so they
// never change a result. A scope must end on the thread that opened it.
class ScopedBackgroundThreadPriority {
 public:
  ScopedBackgroundThreadPriority();
  ~ScopedBackgroundThreadPriority();
  ScopedBackgroundThreadPriority(const ScopedBackgroundThreadPriority&) = delete;
  ScopedBackgroundThreadPriority& operator=(const ScopedBackgroundThreadPriority&) = delete;
};

// The same for the work that drives a live print.
class ScopedForegroundThreadPriority {
 public:
  ScopedForegroundThreadPriority();
  ~ScopedForegroundThreadPriority();
  ScopedForegroundThreadPriority(const ScopedForegroundThreadPriority&) = delete;
  ScopedForegroundThreadPriority& operator=(const ScopedForegroundThreadPriority&) = delete;
};

bool background_thread_priority_scope_active();
bool foreground_thread_priority_scope_active();

}  // namespace dtf

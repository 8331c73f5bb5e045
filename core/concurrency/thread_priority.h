#pragma once

namespace dtf {

// Marks code on the current thread as background or foreground work. The
// scopes only record their nesting per thread; they change no scheduling
// attribute. A scope must end on the thread that opened it.
class ScopedBackgroundThreadPriority {
 public:
  ScopedBackgroundThreadPriority();
  ~ScopedBackgroundThreadPriority();
  ScopedBackgroundThreadPriority(const ScopedBackgroundThreadPriority&) = delete;
  ScopedBackgroundThreadPriority& operator=(const ScopedBackgroundThreadPriority&) = delete;
};

class ScopedForegroundThreadPriority {
 public:
  ScopedForegroundThreadPriority();
  ~ScopedForegroundThreadPriority();
  ScopedForegroundThreadPriority(const ScopedForegroundThreadPriority&) = delete;
  ScopedForegroundThreadPriority& operator=(const ScopedForegroundThreadPriority&) = delete;
};

// Whether the calling thread is inside at least one scope of that kind.
bool background_thread_priority_scope_active();
bool foreground_thread_priority_scope_active();

}  // namespace dtf

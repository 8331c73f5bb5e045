#pragma once

#include <thread>

namespace msc {

// Joins a thread of the library, unless the caller is that thread itself (a
// callback that ends the listener or releases the last printer): a thread
// cannot wait for itself, so it is let go and ends on its own right after.
inline void JoinUnlessSelf(std::thread& thread) {
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
  } else {
    thread.join();
  }
}

}  // namespace msc

#include "core/concurrency/thread_priority.h"

#include <thread>

#include <gtest/gtest.h>

namespace dtf {
namespace {

TEST(ThreadPriorityScopes, NestPerThreadAndKind) {
  EXPECT_FALSE(background_thread_priority_scope_active());
  {
    ScopedBackgroundThreadPriority outer;
    {
      ScopedBackgroundThreadPriority inner;
      ScopedForegroundThreadPriority foreground;
      EXPECT_TRUE(background_thread_priority_scope_active());
      EXPECT_TRUE(foreground_thread_priority_scope_active());
      bool other_thread_active = true;
      std::thread([&] { other_thread_active = background_thread_priority_scope_active(); }).join();
      EXPECT_FALSE(other_thread_active);
    }
    EXPECT_TRUE(background_thread_priority_scope_active());
    EXPECT_FALSE(foreground_thread_priority_scope_active());
  }
  EXPECT_FALSE(background_thread_priority_scope_active());
}

}  // namespace
}  // namespace dtf

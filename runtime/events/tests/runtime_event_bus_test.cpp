#include "runtime/events/runtime_event_bus.h"

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace dtf::gui::runtime {
namespace {

TEST(RuntimeEventBus, SequenceNumbersStartAtOneAndContinueAcrossClear) {
  ProductGuiEventBus bus;
  EXPECT_EQ(bus.publish(ProductGuiEvent::log_message("a")).sequence, 1u);
  EXPECT_EQ(bus.publish(ProductGuiEvent::log_message("b")).sequence, 2u);
  bus.clear();
  EXPECT_TRUE(bus.recent_events().empty());
  EXPECT_EQ(bus.publish(ProductGuiEvent::log_message("c")).sequence, 3u);
}

TEST(RuntimeEventBus, RingKeepsTheLast512) {
  ProductGuiEventBus bus;
  for (int i = 0; i < 513; ++i) bus.publish(ProductGuiEvent::status_message(std::to_string(i)));
  const std::vector<ProductGuiEvent> recent = bus.recent_events();
  ASSERT_EQ(recent.size(), 512u);
  EXPECT_EQ(recent.front().sequence, 2u);
  EXPECT_EQ(recent.back().sequence, 513u);
  EXPECT_EQ(recent.back().message, "512");
}

TEST(RuntimeEventBus, EmptySubscriberIsRefusedAndIdsStartAtOne) {
  ProductGuiEventBus bus;
  EXPECT_EQ(bus.subscribe({}), 0u);
  EXPECT_EQ(bus.subscriber_count(), 0u);
  EXPECT_EQ(bus.subscribe([](const ProductGuiEvent&) {}), 1u);
  EXPECT_EQ(bus.subscriber_count(), 1u);
  EXPECT_FALSE(bus.unsubscribe(7));
  EXPECT_TRUE(bus.unsubscribe(1));
  EXPECT_EQ(bus.subscriber_count(), 0u);
}

TEST(RuntimeEventBus, SubscribersRunInIdOrderAndAThrowStopsTheRestButKeepsTheEvent) {
  ProductGuiEventBus bus;
  std::vector<std::string> calls;
  bus.subscribe([&](const ProductGuiEvent& e) {
    calls.push_back("first " + e.message);
    if (e.message == "boom") throw std::runtime_error("subscriber failed");
  });
  bus.subscribe([&](const ProductGuiEvent& e) { calls.push_back("second " + e.message); });
  bus.publish(ProductGuiEvent::log_message("ok"));
  EXPECT_THROW(bus.publish(ProductGuiEvent::log_message("boom")), std::runtime_error);
  EXPECT_EQ(calls, (std::vector<std::string>{"first ok", "second ok", "first boom"}));
  ASSERT_EQ(bus.recent_events().size(), 2u);
  EXPECT_EQ(bus.recent_events().back().message, "boom");
}

// Delivery happens outside the lock, so a subscriber may change the
// subscriptions (and publish) from inside its call.
TEST(RuntimeEventBus, SubscriberMayUnsubscribeItselfAndPublishDuringDelivery) {
  ProductGuiEventBus bus;
  int deliveries = 0;
  std::uint64_t id = 0;
  id = bus.subscribe([&](const ProductGuiEvent& e) {
    ++deliveries;
    bus.unsubscribe(id);
    if (e.message == "outer") bus.publish(ProductGuiEvent::log_message("inner"));
  });
  bus.publish(ProductGuiEvent::log_message("outer"));
  bus.publish(ProductGuiEvent::log_message("after"));
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(bus.recent_events().size(), 3u);
}

TEST(RuntimeEventBus, FactoriesAndDebugLines) {
  EXPECT_EQ(product_gui_event_debug_string(ProductGuiEvent{}), "log_message#0");

  ProductGuiEventBus bus;
  for (int i = 0; i < 6; ++i) bus.publish({});
  EXPECT_EQ(product_gui_event_debug_string(bus.publish(ProductGuiEvent::status_message("Ready"))),
            "status_message#7 message=Ready");

  dtf::qtui::UiErrorModel error;
  error.message = "It failed.";
  ProductGuiEvent failure = ProductGuiEvent::failure(ProductGuiEventKind::rip_failed, "queue:3", error);
  EXPECT_EQ(failure.message, "It failed.");
  EXPECT_TRUE(failure.has_error);
  EXPECT_EQ(product_gui_event_debug_string(failure), "rip_failed#0 subject=queue:3 message=It failed.");
  failure.error.code = "product_gui_runtime.x";
  EXPECT_EQ(product_gui_event_debug_string(failure),
            "rip_failed#0 subject=queue:3 message=It failed. error=product_gui_runtime.x");

  const ProductGuiEvent updater = ProductGuiEvent::updater_state_changed("checking", "Checking...");
  EXPECT_EQ(product_gui_event_debug_string(updater), "updater_state_changed#0 state=checking message=Checking...");
  const ProductGuiEvent queue = ProductGuiEvent::queue_changed({"queue:1", "ripout:2"});
  EXPECT_EQ(queue.ids.size(), 2u);
  EXPECT_EQ(product_gui_event_debug_string(queue), "queue_changed#0");  // ids are not printed

  dtf::qtui::PreviewUpdateEvent preview;
  preview.caption = "sheet";
  const ProductGuiEvent ready = ProductGuiEvent::preview_ready("row:1", preview);
  EXPECT_TRUE(ready.has_preview);
  EXPECT_EQ(ready.preview.caption, "sheet");
  EXPECT_EQ(ready.preview.frame.image.format_tag, "ui-preview-bgra");
}

TEST(RuntimeEventBus, KindNames) {
  EXPECT_STREQ(product_gui_event_kind_name(ProductGuiEventKind::hot_folder_state_changed), "hot_folder_state_changed");
  EXPECT_STREQ(product_gui_event_kind_name(ProductGuiEventKind::background_ai_unavailable), "background_ai_unavailable");
  EXPECT_STREQ(product_gui_event_kind_name(static_cast<ProductGuiEventKind>(11)), "unknown");
  EXPECT_STREQ(product_gui_event_kind_name(static_cast<ProductGuiEventKind>(17)), "unknown");
  EXPECT_STREQ(product_gui_event_kind_name(static_cast<ProductGuiEventKind>(-1)), "unknown");
}

// Any thread may publish: every event gets its own sequence number and the
// ring never exceeds its bound.
TEST(RuntimeEventBus, PublishersOnSeveralThreadsGetDistinctSequences) {
  ProductGuiEventBus bus;
  std::atomic<int> delivered{0};
  bus.subscribe([&](const ProductGuiEvent&) { delivered.fetch_add(1); });
  constexpr int kThreads = 6;
  constexpr int kEach = 200;
  std::vector<std::vector<std::uint64_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) seen[t].push_back(bus.publish(ProductGuiEvent::log_message("x")).sequence);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::uint64_t> all;
  for (const auto& list : seen) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(*all.rbegin(), static_cast<std::uint64_t>(kThreads * kEach));
  EXPECT_EQ(delivered.load(), kThreads * kEach);
  EXPECT_EQ(bus.recent_events().size(), 512u);
}

}  // namespace
}  // namespace dtf::gui::runtime

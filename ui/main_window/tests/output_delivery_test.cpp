// Only ready outputs leave through save and send, each once, in order.
#include <gtest/gtest.h>

#include "ui/main_window/main_window.h"
#include "testing/ui/window_test_support.h"

namespace dtf::qtui {
namespace {

struct DeliveryWindow {
  test::TempSettings settings;
  std::shared_ptr<test::RecordingRuntime> runtime = std::make_shared<test::RecordingRuntime>();
  std::vector<std::pair<std::vector<std::string>, std::string>> actions;
  std::vector<std::vector<std::string>> sends;
  std::unique_ptr<QtMainWindowPreview> window;

  explicit DeliveryWindow(bool with_hooks, bool attached = true) {
    MainWindowCallbacks callbacks;
    if (attached) callbacks.runtime = runtime;
    if (with_hooks) {
      callbacks.rip_output_action =
          RipOutputIdsActionCallback([this](std::vector<std::string> ids, std::string action, std::uint64_t) {
            actions.emplace_back(std::move(ids), std::move(action));
          });
      callbacks.send_rip_outputs_to_printer = RipOutputIdsCallback(
          [this](std::vector<std::string> ids, std::uint64_t) { sends.push_back(std::move(ids)); });
    }
    window = std::make_unique<QtMainWindowPreview>(MainWindowSnapshot{}, std::move(callbacks));
  }
};

TEST(OutputDelivery, KeepsReadyOutputIdsOnceInOrder) {
  DeliveryWindow fixture(true);
  const int queries = fixture.runtime->snapshot_queries;
  EXPECT_EQ(fixture.window->send_rip_outputs_to_printer({"ripout:a", "queue:1", "ripout:a", "ripout:c"}), 2);
  ASSERT_EQ(fixture.sends.size(), 1u);
  EXPECT_EQ(fixture.sends[0], (std::vector<std::string>{"ripout:a", "ripout:c"}));
  EXPECT_EQ(fixture.runtime->snapshot_queries, queries + 1);  // refreshed after sending

  EXPECT_EQ(fixture.window->save_rip_outputs_to_folder({"ripout:", "ripout", "RIPOUT:x", "ripout:b"}), 2);
  ASSERT_EQ(fixture.actions.size(), 1u);
  EXPECT_EQ(fixture.actions[0].first, (std::vector<std::string>{"ripout:", "ripout:b"}));
  EXPECT_EQ(fixture.actions[0].second, "save_to_folder");
}

TEST(OutputDelivery, NothingEligibleSendsAndRefreshesNothing) {
  DeliveryWindow fixture(true);
  const int queries = fixture.runtime->snapshot_queries;
  EXPECT_EQ(fixture.window->send_rip_outputs_to_printer({"queue:1", "file:2"}), 0);
  EXPECT_EQ(fixture.window->save_rip_outputs_to_folder({}), 0);
  EXPECT_TRUE(fixture.sends.empty());
  EXPECT_TRUE(fixture.actions.empty());
  EXPECT_EQ(fixture.runtime->snapshot_queries, queries);

  DeliveryWindow without_hooks(false);
  EXPECT_EQ(without_hooks.window->send_rip_outputs_to_printer({"ripout:a"}), 0);
  EXPECT_EQ(without_hooks.window->save_rip_outputs_to_folder({"ripout:a"}), 0);
}

TEST(OutputDelivery, UnattachedWindowSendsWithoutRefreshing) {
  DeliveryWindow fixture(true, false);
  EXPECT_EQ(fixture.window->send_rip_outputs_to_printer({"ripout:a"}), 1);
  EXPECT_EQ(fixture.runtime->snapshot_queries, 0);
}

}  // namespace
}  // namespace dtf::qtui

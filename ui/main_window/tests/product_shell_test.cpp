// What kind of shell a start runs, from the three bootstrap flags.
#include "ui/main_window/product_shell.h"

#include <gtest/gtest.h>

namespace dtf::gui::qt {
namespace {

struct DecisionRow {
  QtProductBootstrapRequest request;
  bool runtime_shell;
  bool sample_shell;
  bool update_check;
  bool update_status;
};

TEST(ProductShell, BootstrapDecisionTable) {
  const DecisionRow rows[] = {
      {{true, false, false}, true, false, true, false},
      {{true, false, true}, true, false, true, true},
      {{true, true, false}, false, true, false, false},
      {{true, true, true}, false, true, false, false},  // the sample queues nothing
      {{false, false, true}, false, false, false, false},
  };
  for (const DecisionRow& row : rows) {
    const QtProductBootstrapDecision decision = make_qt_product_bootstrap_decision(row.request);
    EXPECT_EQ(decision.shell_requested, row.request.qt_shell_requested);
    EXPECT_EQ(decision.runtime_shell, row.runtime_shell);
    EXPECT_EQ(decision.sample_shell, row.sample_shell);
    EXPECT_EQ(decision.queue_startup_update_check, row.update_check);
    EXPECT_EQ(decision.queue_update_status, row.update_status);
  }
}

}  // namespace
}  // namespace dtf::gui::qt

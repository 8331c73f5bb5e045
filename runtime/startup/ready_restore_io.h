#pragma once

// Runs the blocking steps of the start-up ready-output restore so that the
// program stays responsive: each step on a pool thread while the GUI thread
// waits in a local event loop, a busy progress window when a step takes
// longer than half a second, and a way for the operator to ask the program
// to close, which takes effect between steps (never inside a file write).
//
// Without an application object, or off the application's thread, there is
// no progress window and every step runs inline on the calling thread.

#include <atomic>
#include <exception>
#include <utility>

#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {

class ProductGuiReadyRestoreIo {
 public:
  // The operator asked to close; the restore must stop.
  struct Cancelled {};

  explicit ProductGuiReadyRestoreIo(UiLanguage language);
  ~ProductGuiReadyRestoreIo();
  ProductGuiReadyRestoreIo(const ProductGuiReadyRestoreIo&) = delete;
  ProductGuiReadyRestoreIo& operator=(const ProductGuiReadyRestoreIo&) = delete;

  // The result of `step()`; throws Cancelled, or what the step threw.
  template <typename Step>
  auto read(Step&& step) -> decltype(step()) {
    if (cancel_requested.load()) throw Cancelled{};
    return std::forward<Step>(step)();
  }

  // The restored catalogue is being written from now on: no more cancelling.
  void begin_catalog_commit(UiLanguage language);

  std::atomic<bool> cancel_requested{false};
  bool cancellable = true;
};

}  // namespace dtf::gui::runtime

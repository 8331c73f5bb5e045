#pragma once

// A headless service with its import session wired the way the runtime
// wires it for rows: items become loose file rows, log lines are kept for
// the test, groupings into new nests are refused (the nest builder is not
// part of these tests).

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/import/import_commands.h"
#include "runtime/preview/file_preview_queue.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/workspace/preparation_rows.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime::test {

class ImportHarness {
 public:
  explicit ImportHarness(ProductGuiImportSessionSettings settings = {}) {
    RipSettings rip;
    rip.working_folder_path = homes.working_folder().string();
    service = create_product_runtime_service(rip, JobSettings{});
    ProductGuiImportSessionCallbacks callbacks;
    callbacks.settings = [settings] { return settings; };
    ProductQtRuntimeService* s = service.get();
    callbacks.add_file = [s](const FileImportSpec& spec) -> std::optional<std::string> {
      return add_runtime_import_file_row(*s, spec);
    };
    callbacks.metrics = [s] {
      return ProductGuiImportSessionMetrics{s->workspace.rows.size(), runtime_file_preview_pending_count(*s),
                                            runtime_file_preview_active_count(*s)};
    };
    callbacks.append_log_line = [this](const std::string& line) { log.push_back(line); };
    callbacks.file_stem = [](const std::string& path) { return std::filesystem::path(path).stem().string(); };
    service->import.session.configure_callbacks(std::move(callbacks));
  }

  // Polls the import as the window's pump would until it has ended.
  ProductGuiImportApplyResult finish_import(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pump_runtime_import_work(*service)) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "import did not finish";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(service->import.last_result.has_value());
    return service->import.last_result.value_or(ProductGuiImportApplyResult{});
  }

  ProductGuiImportApplyResult import_paths(std::vector<std::string> paths) {
    const dtf::qtui::CommandResult started =
        add_paths_with_result(*service, std::move(paths), dtf::qtui::make_runtime_parent(7));
    EXPECT_EQ(started.status, dtf::qtui::kCommandOk) << started.message;
    EXPECT_EQ(started.code, "product_gui_runtime.import_started");
    return finish_import();
  }

  // Lets every queued metadata and thumbnail task finish and applies them.
  void settle_previews(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (runtime_file_preview_work_active(*service) && std::chrono::steady_clock::now() < deadline) {
      poll_runtime_file_previews(*service);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(runtime_file_preview_work_active(*service));
  }

  testing::TempUserHomes homes;
  std::shared_ptr<ProductQtRuntimeService> service;
  std::vector<std::string> log;
};

}  // namespace dtf::gui::runtime::test

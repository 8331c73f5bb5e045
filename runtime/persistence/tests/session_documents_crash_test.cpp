// The workspace session and the ready-output catalogue when the process
// dies at any step of a RIP's hand-off: each file is whole (old or new),
// and every job's work is somewhere: its output listed in the catalogue,
// or its rows still in the saved workspace, or both.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "platform/files/json_file.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/persistence/ready_output_catalogue_file.h"
#include "runtime/persistence/session_document_writer.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/rip/rip_completion.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "testing/runtime/child_at_checkpoint.h"
#include "testing/runtime/rip_completions.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A service with one loose row whose job has just finished, its print file
// waiting in the job's pending folder; the documents saved before the job.
struct FinishedJob {
  FinishedJob() {
    service = create_product_runtime_service(RipSettings{}, JobSettings{});
    dtf::qtui::PreparationRow row;
    row.id = "file:1";
    row.kind = "file";
    row.title = "Logo";
    row.subtitle = "/art/logo.png";
    service->workspace.rows.push_back(row);
    service->workspace.next_id = 2;
    persist_runtime_preparation_session_state(*service);
    persist_runtime_ready_rip_outputs_state(*service);
    const fs::path pending = dtf::gui::ready_rip_output_pending_dir(2, 77);
    output = (pending / "Logo_2.prt").string();
    dtf::testing::write_file(output, "print file");
  }

  void complete() {
    apply_runtime_rip_completion(*service, dtf::testing::succeeded_rip_completion(2, "file:1", "Logo", {output}), {});
  }

  std::shared_ptr<ProductQtRuntimeService> service;
  std::string output;
};

Json read_json(const std::string& path) {
  Json doc;
  EXPECT_TRUE(parse_json_file_bounded(path, 1 << 26, doc, nullptr, nullptr)) << path;
  return doc;
}

void run(const dtf::testing::Checkpoint& checkpoint) {
  FinishedJob job;
  dtf::gui::detail::ready_output_store_checkpoint = [&](const char* step) { checkpoint(step); };
  detail::session_document_checkpoint = [&](const char* step) { checkpoint(step); };
  job.complete();
  dtf::gui::detail::ready_output_store_checkpoint = nullptr;
  detail::session_document_checkpoint = nullptr;
}

TEST(SessionDocumentsCrash, EveryCheckpointLeavesWholeDocumentsAndNothingLost) {
  std::vector<std::string> steps;
  {
    dtf::testing::TempUserHomes homes;
    steps = dtf::testing::checkpoints_of(run);
  }
  // The saves before the job pass the same steps; each is visited in turn.
  ASSERT_GE(steps.size(), 6u);
  const std::set<std::string> names(steps.begin(), steps.end());
  for (const char* expected : {"state.json.serialized", "state.json.replaced", "register.renamed",
                               "completion.row_removed", "workspace_session.json.serialized",
                               "workspace_session.json.replaced"}) {
    EXPECT_EQ(names.count(expected), 1u) << expected;
  }
  for (std::size_t nth = 0; nth < steps.size(); ++nth) {
    SCOPED_TRACE("crash at checkpoint " + std::to_string(nth) + " " + steps[nth]);
    dtf::testing::TempUserHomes homes;
    std::size_t seen = 0;
    ASSERT_TRUE(dtf::testing::child_crashes_at("crash", [&](const dtf::testing::Checkpoint& checkpoint) {
      run([&](const char* name) {
        if (seen++ == nth) checkpoint("crash");
        (void)name;
      });
    }));
    auto probe = create_product_runtime_service(RipSettings{}, JobSettings{});
    const std::string session_path = runtime_preparation_session_state_path(*probe);
    const std::string catalogue_path = runtime_ready_rip_output_state_path(*probe);
    if (!fs::exists(session_path) || !fs::exists(catalogue_path)) {
      // Died while the documents of the starting state were first written:
      // no job had finished yet, so nothing could be lost.
      EXPECT_LT(nth, 4u);
      continue;
    }
    const Json session = read_json(session_path);
    const Json catalogue = read_json(catalogue_path);
    bool row_kept = false;
    for (const Json& row : session["rows"]) row_kept = row_kept || row["id"] == "file:1";
    bool output_listed = false;
    for (const Json& entry : catalogue["outputs"]) {
      for (const Json& path : entry["output_paths"]) {
        output_listed = output_listed || fs::exists(path.get<std::string>());
      }
    }
    EXPECT_TRUE(row_kept || output_listed) << "the job's work vanished";
    for (const auto& entry : fs::directory_iterator(fs::path(catalogue_path).parent_path())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "no partial document left in view";
    }
  }
}

}  // namespace
}  // namespace dtf::gui::runtime

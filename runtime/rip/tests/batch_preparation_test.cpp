// The batch hook's two steps: source paths moved onto their immutable
// snapshots, and output names made collision-free and reserved.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nesting/output_naming/output_collisions.h"
#include "runtime/rip/output_deconfliction.h"
#include "runtime/rip/source_snapshot_store.h"
#include "runtime/rip/tests/rip_service_test_support.h"

namespace dtf::gui::runtime {
namespace {

using testing_support::RipServiceTest;

class BatchPreparation : public RipServiceTest {
 protected:
  RuntimeRipJobRequest sheet_job(const std::string& name, std::size_t sheets = 2) {
    RuntimeRipJobRequest request;
    request.single_output = false;
    request.output_base_path = (out() / name).string();
    request.output_extension = ".prt";
    request.sheets.resize(sheets);
    return request;
  }
  RuntimeRipJobRequest single_job(const std::string& name) {
    RuntimeRipJobRequest request;
    request.single_output = true;
    request.output_path = (out() / name).string();
    return request;
  }
};

TEST_F(BatchPreparation, JobsOfABatchGetDistinctNamesAndFreeNamesStay) {
  std::vector<RuntimeRipJobRequest> batch{sheet_job("Gang"), sheet_job("Gang"), single_job("photo.prt")};
  std::string error;
  ASSERT_TRUE(apply_runtime_output_collision_deconflict(*service, batch, error)) << error;
  EXPECT_EQ(batch[0].output_base_path, (out() / "Gang").string());
  EXPECT_FALSE(batch[0].deconflict_applied);
  EXPECT_EQ(batch[1].output_base_path, (out() / "Gang_2").string());
  EXPECT_TRUE(batch[1].deconflict_applied);
  EXPECT_EQ(batch[2].output_path, (out() / "photo.prt").string());
  ASSERT_TRUE(batch[0].output_path_lease);
  EXPECT_EQ(batch[0].output_path_lease, batch[2].output_path_lease) << "one lease for the batch";
  EXPECT_EQ(batch[0].output_path_lease->paths().size(), 5u);
  EXPECT_TRUE(log_has("[INFO] Output path deconflict applied to 1 RIP job(s).")) << service->state.recent_log_text();
}

TEST_F(BatchPreparation, ExistingFilesAndLiveReservationsAreAvoided) {
  testing::write_file(out() / "photo.prt", "an earlier output");
  std::vector<RuntimeRipJobRequest> first{single_job("photo.prt")};
  std::string error;
  ASSERT_TRUE(apply_runtime_output_collision_deconflict(*service, first, error));
  EXPECT_EQ(first[0].output_path, (out() / "photo_2.prt").string());

  // A second batch while the first job is still alive (queued or running).
  std::vector<RuntimeRipJobRequest> second{single_job("photo.prt")};
  ASSERT_TRUE(apply_runtime_output_collision_deconflict(*service, second, error));
  EXPECT_EQ(second[0].output_path, (out() / "photo_3.prt").string());

  // Once every copy of the first job is gone, its name is free again.
  RuntimeRipJobRequest worker_copy = first[0];
  first.clear();
  std::vector<RuntimeRipJobRequest> third{single_job("photo.prt")};
  ASSERT_TRUE(apply_runtime_output_collision_deconflict(*service, third, error));
  EXPECT_EQ(third[0].output_path, (out() / "photo_4.prt").string()) << "the worker's copy still holds photo_2";
  worker_copy = RuntimeRipJobRequest{};
  std::vector<RuntimeRipJobRequest> fourth{single_job("photo.prt")};
  ASSERT_TRUE(apply_runtime_output_collision_deconflict(*service, fourth, error));
  EXPECT_EQ(fourth[0].output_path, (out() / "photo_2.prt").string());
  EXPECT_EQ(testing::read_file(out() / "photo.prt"), "an earlier output");
}

TEST_F(BatchPreparation, RequestsThatHoldAReservationKeepTheirNames) {
  std::vector<RuntimeRipJobRequest> batch{single_job("a.prt")};
  std::string error;
  ASSERT_TRUE(apply_runtime_output_collision_deconflict(*service, batch, error));
  const auto lease = batch[0].output_path_lease;
  testing::write_file(out() / "a.prt", "now taken");
  service->state.clear_log();
  ASSERT_TRUE(apply_runtime_output_collision_deconflict(*service, batch, error));
  EXPECT_EQ(batch[0].output_path, (out() / "a.prt").string());
  EXPECT_EQ(batch[0].output_path_lease, lease);
  EXPECT_TRUE(service->state.recent_log_text().empty()) << "nothing changed, nothing logged";
}

TEST_F(BatchPreparation, AnEmptyOutputPathStopsTheWholeBatch) {
  std::vector<RuntimeRipJobRequest> batch{sheet_job("Gang"), single_job("")};
  batch[1].output_path.clear();
  std::string error;
  EXPECT_FALSE(apply_runtime_output_collision_deconflict(*service, batch, error));
  EXPECT_EQ(error, "Internal error: single-file RIP job has empty output path.");
  EXPECT_FALSE(batch[0].output_path_lease);
  batch = {sheet_job("")};
  batch[0].output_base_path.clear();
  EXPECT_FALSE(apply_runtime_output_collision_deconflict(*service, batch, error));
  EXPECT_EQ(error, "Internal error: sheet RIP job has empty output base path.");
}

// The sheet pipeline cuts a print-file extension off the base it is given;
// the reservation covers the names it will really write.
TEST_F(BatchPreparation, SheetBasesAreReservedAsThePipelineNamesThem) {
  testing::write_file(out() / "Gang_S1.prt", "x");
  std::vector<RuntimeRipJobRequest> batch{sheet_job("Gang.PRT")};
  std::string error;
  ASSERT_TRUE(apply_runtime_output_collision_deconflict(*service, batch, error));
  EXPECT_EQ(batch[0].output_base_path, (out() / "Gang_2").string());
}

class SourceSnapshots : public BatchPreparation {
 protected:
  std::shared_ptr<ProductGuiRipSourceSnapshotBatch> staged_batch() {
    auto batch = std::make_shared<ProductGuiRipSourceSnapshotBatch>();
    batch->staged = true;
    batch->succeeded = true;
    for (const char* name : {"a.png", "b.pdf"}) {
      batch->snapshots[rip_source_snapshot_detail::path_key((homes.root() / "art" / name).string())] =
          (homes.root() / "snap" / name).string();
    }
    return batch;
  }
};

TEST_F(SourceSnapshots, EverySourcePathMovesToItsSnapshot) {
  RuntimeRipJobRequest request = sheet_job("Gang");
  request.snapshot_batch = staged_batch();
  PlacedItem item;
  item.source_path = (homes.root() / "art" / "sub" / ".." / "a.png").string();
  PlacedItem blank;
  request.sheets[0].items = {item, blank};
  request.pdf_sources = {{(homes.root() / "art" / "b.pdf").string(), 1}};
  std::vector<RuntimeRipJobRequest> batch{request, single_job("plain.prt")};
  ASSERT_TRUE(prepare_runtime_rip_requests(*service, batch));
  EXPECT_EQ(batch[0].sheets[0].items[0].source_path, (homes.root() / "snap" / "a.png").string());
  EXPECT_TRUE(batch[0].sheets[0].items[1].source_path.empty());
  EXPECT_EQ(batch[0].pdf_sources[0].path, (homes.root() / "snap" / "b.pdf").string());
  EXPECT_TRUE(batch[1].output_path_lease) << "a request without a batch is still deconflicted";
  EXPECT_TRUE(posting.errors().empty());
}

TEST_F(SourceSnapshots, BackslashesFindTheirSnapshotToo) {
  const std::string key = rip_source_snapshot_detail::path_key((homes.root() / "art" / "a.png").string());
  std::string backslashed = (homes.root() / "art").string() + "\\.\\a.png";
  EXPECT_EQ(rip_source_snapshot_detail::path_key(backslashed), key);
  EXPECT_EQ(rip_source_snapshot_detail::path_key(""), "");
}

TEST_F(SourceSnapshots, AMissingSnapshotDropsTheBatchNamingOnlyTheFile) {
  RuntimeRipJobRequest request = single_job("x.prt");
  request.snapshot_batch = staged_batch();
  request.source_path = (homes.root() / "art" / "secret-folder" / "c.png").string();
  std::vector<RuntimeRipJobRequest> batch{request};
  EXPECT_FALSE(prepare_runtime_rip_requests(*service, batch));
  ASSERT_EQ(posting.errors().size(), 1u);
  const dtf::qtui::UiErrorModel error = posting.errors()[0];
  EXPECT_EQ(error.code, "product_gui_runtime.rip_source_snapshot_failed");
  EXPECT_EQ(error.title, "RIP source preparation failed");
  EXPECT_EQ(error.message,
            "An immutable queued RIP source is missing for: c.png [Error ID: ZUVRA-INPUT-RECOVERY-FAILED]");
  EXPECT_TRUE(error.recoverable);
  EXPECT_TRUE(error.needs_attention);
  EXPECT_FALSE(batch[0].output_path_lease) << "nothing is reserved for a dropped batch";
  EXPECT_EQ(service->state.status_text(), error.message);
  EXPECT_EQ(service->state.error().code, error.code);
}

TEST_F(SourceSnapshots, AnUnstagedBatchReportsItsOwnErrorOrTheStagingDefault) {
  auto unstaged = std::make_shared<ProductGuiRipSourceSnapshotBatch>();
  RuntimeRipJobRequest request = single_job("x.prt");
  request.snapshot_batch = unstaged;
  std::vector<RuntimeRipJobRequest> batch{request};
  EXPECT_FALSE(prepare_runtime_rip_requests(*service, batch));
  unstaged->error_text = "disk full while copying";
  EXPECT_FALSE(prepare_runtime_rip_requests(*service, batch));
  ASSERT_EQ(posting.errors().size(), 2u);
  EXPECT_EQ(posting.errors()[0].message,
            "Queued RIP sources were not preserved. [Error ID: ZUVRA-INPUT-RECOVERY-FAILED]");
  EXPECT_EQ(posting.errors()[1].message, "disk full while copying [Error ID: ZUVRA-INPUT-RECOVERY-FAILED]");
}

TEST_F(SourceSnapshots, AnOutputPathFailureDropsTheBatch) {
  RuntimeRipJobRequest request = single_job("x.prt");
  request.output_path.clear();
  std::vector<RuntimeRipJobRequest> batch{request};
  EXPECT_FALSE(prepare_runtime_rip_requests(*service, batch));
  ASSERT_EQ(posting.errors().size(), 1u);
  EXPECT_EQ(posting.errors()[0].code, "product_gui_runtime.rip_output_collision_failed");
  EXPECT_EQ(posting.errors()[0].title, "RIP output path failed");
  EXPECT_EQ(posting.errors()[0].message,
            "Internal error: single-file RIP job has empty output path. [Error ID: ZUVRA-RIP-OUTPUT-FAILED]");
  EXPECT_FALSE(posting.errors()[0].recoverable);
  EXPECT_TRUE(posting.errors()[0].needs_attention);
}

}  // namespace
}  // namespace dtf::gui::runtime

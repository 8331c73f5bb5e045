// The scripted seed start-up: the imported raster becomes the selected row
// or a new nest, the RIP command is queued when asked, and a slow import
// ends with its own exit code.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/import/import_commands.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/startup/seed_startup.h"
#include "testing/runtime/generated_artwork.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

class SeedStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    RipSettings settings;
    settings.working_folder_path = homes.working_folder().string();
    service = create_product_runtime_service(settings, JobSettings{});
    artwork = testing::write_generated_artwork(homes.root() / "art");
  }
  void TearDown() override {
    // Nothing may still run when the service goes.
    cancel_runtime_import(*service);
    for (int i = 0; i < 5000 && runtime_import_work_pending(*service); ++i) {
      poll_runtime_import(*service);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const dtf::qtui::PreparationRow* row(const std::string& id) const {
    for (const dtf::qtui::PreparationRow& candidate : service->workspace.rows) {
      if (candidate.id == id) return &candidate;
    }
    return nullptr;
  }

  testing::TempUserHomes homes;
  std::shared_ptr<ProductQtRuntimeService> service;
  testing::GeneratedArtwork artwork;
  std::vector<dtf::qtui::MainWindowCommandRequest> commands;
};

TEST_F(SeedStartup, ImportedFileRowIsSelectedAndQueuedForTheRip) {
  SeedStartupRequest request;
  request.seed_raster = artwork.png8.string();
  request.run_seed_rip = true;
  request.create_seed_nest = true;  // without a nest mode no nest is made
  ASSERT_EQ(run_seed_startup(*service, request, commands), 0);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands.front().command, dtf::qtui::MainWindowCommand::send_to_rip);
  ASSERT_EQ(commands.front().arguments.size(), 1u);
  const dtf::qtui::PreparationRow* target = row(commands.front().arguments.front());
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->kind, "file");
  EXPECT_EQ(service->state.selection.preparation_ids.count(target->id), 1u);
}

TEST_F(SeedStartup, NestModeMovesTheSeedIntoANewNest) {
  SeedStartupRequest request;
  request.seed_raster = artwork.png8.string();
  request.create_seed_nest = true;
  request.seed_nest_mode = "box";
  request.run_seed_rip = true;
  ASSERT_EQ(run_seed_startup(*service, request, commands), 0);
  ASSERT_EQ(commands.size(), 1u);
  const dtf::qtui::PreparationRow* nest = row(commands.front().arguments.front());
  ASSERT_NE(nest, nullptr);
  EXPECT_EQ(nest->kind, "nest");
  EXPECT_EQ(nest->title, "Installed update proof");
  EXPECT_EQ(nest->nest_mode, "box");
}

TEST_F(SeedStartup, SlowImportIsCancelledWithTwentyOne) {
  // A folder of many files keeps the import busy well past the first poll.
  const std::filesystem::path folder = homes.root() / "many";
  std::filesystem::create_directories(folder);
  for (int i = 0; i < 400; ++i) {
    std::filesystem::copy_file(artwork.png8, folder / ("art" + std::to_string(i) + ".png"));
  }
  SeedStartupRequest request;
  request.seed_raster = folder.string();
  request.import_timeout_ms = 0;
  EXPECT_EQ(run_seed_startup(*service, request, commands), kSeedImportTimeoutExitCode);
  EXPECT_TRUE(commands.empty());
}

}  // namespace
}  // namespace dtf::gui::runtime

// AI-upscale preview tasks: cached outputs decoded, cancellation, failures,
// and the poll that applies only results of the row's current revision.
#include "runtime/preview/ai_upscale_preview_tasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "runtime/preview/preview_polls.h"
#include "runtime/preview/tests/preview_test_support.h"
#include "runtime/workspace/preview_effect_stores.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

using test::PreviewHarness;

TEST(AiUpscalePreviewTask, CachedOutputCancellationAndFailures) {
  PreviewHarness h;
  const std::string source = h.write_png("art.png", 50, 40);
  const std::string output = h.write_png("art_x4.png", 200, 160);
  const RuntimeAiUpscaleCompletion cached =
      run_ai_upscale_preview_task(source, output, {}, 50, 40, "model", 4, 7, true, nullptr);
  EXPECT_TRUE(cached.image_ready) << cached.error;
  EXPECT_TRUE(cached.run.ok);
  EXPECT_EQ(cached.preview.width, 200);
  EXPECT_EQ(cached.revision, 7u);

  auto flag = std::make_shared<std::atomic<bool>>(true);
  const RuntimeAiUpscaleCompletion stopped =
      run_ai_upscale_preview_task(source, output, {}, 50, 40, "model", 4, 7, false, flag);
  EXPECT_EQ(stopped.error, "AI upscale cancelled.");
  EXPECT_FALSE(stopped.image_ready);

  const std::string broken = (h.homes.root() / "broken.png").string();
  testing::write_file(broken, "no png");
  const RuntimeAiUpscaleCompletion unreadable =
      run_ai_upscale_preview_task(source, broken, {}, 50, 40, "model", 4, 1, true, nullptr);
  EXPECT_FALSE(unreadable.image_ready);
  EXPECT_FALSE(unreadable.error.empty());

  // No upscaler on this machine: the run's own sentence comes back.
  testing::ScopedEnv none("KELMORIN_REALESRGAN_EXE", h.homes.root().c_str());
  const RuntimeAiUpscaleCompletion missing = run_ai_upscale_preview_task(
      source, (h.homes.root() / "out.png").string(), {}, 50, 40, "model", 4, 1, false, nullptr);
  EXPECT_FALSE(missing.image_ready);
  EXPECT_FALSE(missing.error.empty());
}

TEST(AiUpscalePreviewTask, PollAppliesOnlyTheCurrentRevision) {
  PreviewHarness h;
  const std::string source = h.write_png("art.png", 50, 40);
  const std::string output = h.write_png("art_x4.png", 200, 160);
  h.add_file_row("file:1", source, 50, 40);
  ProductQtRuntimeService& s = *h.service;
  RuntimeAiUpscaleState& state = s.workspace.ai_states["file:1"];
  state.active = state.pending = true;
  state.revision = 2;

  const auto start = [&](std::uint64_t revision) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    return s.previews.ai_tasks.start("file:1", revision, flag,
                                     std::async(std::launch::async, run_ai_upscale_preview_task, source, output,
                                                ImageProcessingSettings{}, 50u, 40u, std::string("m"), 4, revision,
                                                true, flag));
  };
  const auto settle = [&] {
    while (!s.previews.ai_tasks.tasks().empty()) {
      poll_runtime_ai_upscale_previews(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  ASSERT_TRUE(start(1));  // an older run
  settle();
  EXPECT_TRUE(state.pending);
  EXPECT_FALSE(state.preview.valid());

  ASSERT_TRUE(start(2));
  settle();
  EXPECT_FALSE(state.pending);
  EXPECT_TRUE(state.preview.valid());
  EXPECT_TRUE(s.workspace.effect_activation.active(ProductGuiPreviewEffectKind::ai_upscale, "file:1"));
  EXPECT_EQ(s.state.status_text(), "AI-upscaled preview loaded from cache.");

  const dtf::qtui::CommandResult failed = runtime_preview_ai_failed(s, "file:1", state, "Upscaler gone.", "code.x");
  EXPECT_EQ(failed.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(state.revision, 3u);
  EXPECT_FALSE(state.preview.valid());
  EXPECT_FALSE(s.workspace.effect_activation.active(ProductGuiPreviewEffectKind::ai_upscale, "file:1"));
}

}  // namespace
}  // namespace dtf::gui::runtime

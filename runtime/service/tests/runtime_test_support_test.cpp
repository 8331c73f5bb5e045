// The runtime tests' shared support does what the tests rely on: private
// user folders, artwork the importers accept, crashes at named points.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "imaging/sources/image_meta_probe.h"
#include "platform/paths/platform_paths.h"
#include "testing/runtime/child_at_checkpoint.h"
#include "testing/runtime/generated_artwork.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::testing {
namespace {

TEST(TempUserHomes, UserFoldersLiveInsideTheTestFolderUntilItGoes) {
  const std::string before = std::getenv("ZUVRA_CONFIG_HOME") ? std::getenv("ZUVRA_CONFIG_HOME") : "";
  std::filesystem::path root;
  {
    TempUserHomes homes;
    root = homes.root();
    const PlatformPathResult config = platform_user_config_dir("zuvra");
    ASSERT_TRUE(config.ok) << config.message;
    EXPECT_EQ(std::filesystem::path(config.path).parent_path(), homes.config_home());
    const PlatformPathResult cache = platform_user_cache_dir("zuvra");
    EXPECT_EQ(std::filesystem::path(cache.path).parent_path(), homes.cache_home());
    EXPECT_TRUE(std::filesystem::is_directory(homes.working_folder()));
  }
  EXPECT_FALSE(std::filesystem::exists(root));
  const std::string after = std::getenv("ZUVRA_CONFIG_HOME") ? std::getenv("ZUVRA_CONFIG_HOME") : "";
  EXPECT_EQ(after, before);
}

// Read back with the product's own probe: every generated image is one the
// importers accept, with the size it was written at; the text file is not.
TEST(GeneratedArtwork, EveryImageProbesAndTheTextFileIsRefused) {
  TempDir dir;
  const GeneratedArtwork art = write_generated_artwork(dir / "art");
  for (const auto& image : art.images()) {
    ASSERT_TRUE(std::filesystem::is_regular_file(image)) << image;
    EXPECT_TRUE(ImageMetaProbe::is_supported_file(image.string())) << image;
    const ProbedImageMeta meta = ImageMetaProbe::probe(image.string());
    EXPECT_GT(meta.width, 0u) << image;
    EXPECT_GT(meta.height, 0u) << image;
  }
  EXPECT_EQ(ImageMetaProbe::probe(art.png8.string()).width, 48u);
  EXPECT_TRUE(ImageMetaProbe::probe(art.png16.string()).has_alpha);
  EXPECT_FALSE(ImageMetaProbe::is_supported_file(art.not_an_image.string()));
}

TEST(ChildAtCheckpoint, EndsTheChildExactlyAtTheNamedPoint) {
  TempDir dir;
  const auto work = [&dir](const Checkpoint& checkpoint) {
    write_file(dir / "first", "1");
    checkpoint("after_first");
    write_file(dir / "second", "2");
    checkpoint("after_second");
  };
  EXPECT_EQ(checkpoints_of([](const Checkpoint& checkpoint) {
              checkpoint("a");
              checkpoint("b");
            }),
            (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(child_crashes_at("after_first", work));
  EXPECT_TRUE(std::filesystem::exists(dir / "first"));
  EXPECT_FALSE(std::filesystem::exists(dir / "second"));
  EXPECT_FALSE(child_crashes_at("never_passed", work));
  EXPECT_TRUE(std::filesystem::exists(dir / "second"));
}

}  // namespace
}  // namespace dtf::testing

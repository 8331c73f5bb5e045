#include "platform/features/platform_features.h"

#include <chrono>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

TEST(PlatformFeatures, EveryPlatformHasOneRowPerFeatureInOrder) {
  const auto& features = all_platform_features();
  ASSERT_EQ(features.size(), 14u);
  EXPECT_EQ(features.front(), PlatformFeature::UpdaterApply);
  EXPECT_EQ(features.back(), PlatformFeature::SignedDelivery);
  EXPECT_EQ(&features, &all_platform_features());

  for (const PlatformId id : {PlatformId::windows, PlatformId::macos, PlatformId::linux, static_cast<PlatformId>(7)}) {
    const auto rows = platform_feature_registry(id);
    ASSERT_EQ(rows.size(), features.size()) << platform_id_name(id);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].feature, features[i]);
      EXPECT_FALSE(rows[i].backing.empty());
      EXPECT_EQ(rows[i].note.back(), '.');
    }
  }
}

TEST(PlatformFeatures, LinuxIsTheCurrentPlatformWithItsOwnRows) {
  EXPECT_EQ(current_platform_id(), PlatformId::linux);
  EXPECT_STREQ(platform_id_name(current_platform_id()), "linux");
  EXPECT_TRUE(current_platform_feature_is_supported(PlatformFeature::AiUpscaler));
  EXPECT_FALSE(current_platform_feature_is_supported(PlatformFeature::AiBackgroundRemoval));
  EXPECT_TRUE(current_platform_feature_is_supported(PlatformFeature::ProcessLaunch));
  EXPECT_EQ(current_platform_feature_status(PlatformFeature::ProcessLaunch).backing,
            "linux_posix_spawn_process_runner");
  EXPECT_EQ(current_platform_feature_status(PlatformFeature::UpdaterApply).state,
            FeatureAvailabilityState::DisabledByPolicy);
  for (const auto& row : platform_feature_registry(PlatformId::linux)) {
    EXPECT_NE(row.backing, "platform_not_supported") << platform_feature_name(row.feature);
  }
}

TEST(PlatformFeatures, KnownRowsAndGenericTable) {
  const PlatformFeatureStatus mac_upscaler = platform_feature_status(PlatformId::macos, PlatformFeature::AiUpscaler);
  EXPECT_EQ(mac_upscaler.state, FeatureAvailabilityState::Supported);
  EXPECT_EQ(mac_upscaler.backing, "macos_realesrgan_ncnn_vulkan_runtime");
  EXPECT_FALSE(platform_feature_is_supported(PlatformId::macos, PlatformFeature::AiBackgroundRemoval));
  EXPECT_TRUE(platform_feature_is_supported(PlatformId::windows, PlatformFeature::AiBackgroundRemoval));
  EXPECT_EQ(platform_feature_status(PlatformId::windows, PlatformFeature::SignedDelivery).backing,
            "windows_public_payload_signing_not_current_gate");

  const PlatformFeatureStatus other = platform_feature_status(static_cast<PlatformId>(7), PlatformFeature::PdfRender);
  EXPECT_EQ(other.state, FeatureAvailabilityState::Unavailable);
  EXPECT_EQ(other.backing, "platform_not_supported");
  EXPECT_EQ(other.note, "This platform has no product capability contract for this feature.");
}

TEST(PlatformFeatures, NamesAndValuesOutsideTheEnumerations) {
  EXPECT_STREQ(platform_id_name(static_cast<PlatformId>(7)), "unknown");
  EXPECT_STREQ(platform_feature_name(PlatformFeature::PhysicalPrinterSpooler), "PhysicalPrinterSpooler");
  EXPECT_STREQ(feature_availability_state_name(FeatureAvailabilityState::WindowsContractAbsent),
               "WindowsContractAbsent");
  EXPECT_STREQ(feature_availability_state_name(static_cast<FeatureAvailabilityState>(9)), "UnknownState");

  const auto beyond = static_cast<PlatformFeature>(static_cast<int>(PlatformFeature::SignedDelivery) + 1);
  EXPECT_STREQ(platform_feature_name(beyond), "UnknownFeature");
  try {
    platform_feature_status(PlatformId::linux, beyond);
    FAIL() << "a feature outside the enumeration must throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Platform feature is missing from registry");
  }
  EXPECT_THROW(current_platform_feature_is_supported(beyond), std::out_of_range);
}

TEST(PlatformFileTimes, ConvertToUnixSecondsTowardZero) {
  using namespace std::chrono;
  const auto at = [](nanoseconds since_epoch) {
    return platform_file_time_to_unix_seconds(file_clock::from_sys(sys_time<nanoseconds>(since_epoch)));
  };
  EXPECT_EQ(at(seconds(1700000000) + milliseconds(999)), 1700000000);
  EXPECT_EQ(at(nanoseconds(0)), 0);
  EXPECT_EQ(at(-milliseconds(1500)), -1);
  EXPECT_EQ(at(-seconds(86400)), -86400);

  testing::TempDir dir;
  const fs::path file = dir.path() / "job.png";
  testing::write_file(file, "x");
  fs::last_write_time(file, file_clock::from_sys(sys_seconds(seconds(1600000000)) + milliseconds(250)));
  std::int64_t seconds_out = -5;
  std::error_code error = std::make_error_code(std::errc::io_error);
  EXPECT_TRUE(platform_try_get_last_write_unix_seconds(file, seconds_out, &error));
  EXPECT_EQ(seconds_out, 1600000000);
  EXPECT_FALSE(error);
  EXPECT_TRUE(platform_try_get_last_write_unix_seconds(file, seconds_out, nullptr));
  EXPECT_TRUE(platform_can_open_without_writer_conflict(file.string()));
}

TEST(PlatformFileTimes, MissingFileReportsTheError) {
  testing::TempDir dir;
  std::int64_t seconds_out = 42;
  std::error_code error;
  EXPECT_FALSE(platform_try_get_last_write_unix_seconds(dir.path() / "missing", seconds_out, &error));
  EXPECT_EQ(seconds_out, 0);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(platform_try_get_last_write_unix_seconds(dir.path() / "missing", seconds_out, nullptr));

  std::error_code required;
  EXPECT_EQ(platform_get_last_write_unix_seconds(dir.path() / "missing", required), 0);
  EXPECT_EQ(required, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace dtf

#include <cmath>

#include <gtest/gtest.h>

#include "rip/driver/sheet_memory_plan.h"
#include "rip/driver/strip_preparation.h"
#include "rip/driver/tests/driver_test_support.h"

namespace dtf {
namespace {

using testing::text_of_thrown;

PrintMode mode_y(std::uint32_t y_dpi) { return PrintMode{"m", "m", 720, y_dpi, 6, 2}; }

TEST(StreamingHalo, ResamplingRowsByYScale) {
  EXPECT_EQ(streaming_resampling_halo_source_rows(300, 1800, false), 1u);
  EXPECT_EQ(streaming_resampling_halo_source_rows(300, 1800, true), 0u);
  EXPECT_EQ(streaming_resampling_halo_source_rows(300, 1000, false), 3u);
  EXPECT_EQ(streaming_resampling_halo_source_rows(300, 1000, true), 1u);
}

TEST(StreamingHalo, ChokeRowsFollowTheDeviceReach) {
  // ceil((ceil(0.5 / 300 x 1800 + 1) + 3 + 4) x 300 / 1800) + 1
  EXPECT_EQ(streaming_choke_halo_source_rows(300, mode_y(1800), 0.5f, 3, true), 3u);
  EXPECT_EQ(streaming_choke_halo_source_rows(300, mode_y(1800), 0.5f, 3, false), 0u);
  EXPECT_EQ(streaming_choke_halo_source_rows(300, mode_y(1800), 0.0f, 3, true), 0u);
  EXPECT_EQ(streaming_choke_halo_source_rows(300, mode_y(1800), std::nanf(""), 3, true), 0u);
  EXPECT_EQ(streaming_choke_halo_source_rows(0, mode_y(1800), 0.5f, 3, true), 0u);
  EXPECT_EQ(text_of_thrown<std::runtime_error>(
                [] { streaming_choke_halo_source_rows(4000000000u, mode_y(1), 0.5f, 1, true); }),
            "StreamRip: adaptive choke halo exceeds uint32 limit");
}

TEST(FullBufferMemory, CapIsInclusiveAtTwoGiB) {
  // One plane, hard resampling, no occupancy: S x 2 + D + 4 x device width.
  FullBufferMemoryRequest r;
  r.planes = 1;
  r.both_resampling_hard = true;
  r.source_width = 1;
  r.device_width = 1;
  r.device_height = 1;
  r.source_height = (2147483648u - 1 - 4) / 2;  // 2 x S + 1 + 4 = 2^31 - 1 + ...
  const std::uint64_t base = estimate_full_buffer_memory_bytes(r);
  EXPECT_EQ(base, 2ull * r.source_height + 1 + 4);
  r.device_height = static_cast<std::uint32_t>(2147483648ull - base + 1);
  EXPECT_EQ(estimate_full_buffer_memory_bytes(r), 2147483648ull);
  EXPECT_NO_THROW(check_full_buffer_memory(r));
  ++r.device_height;
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { check_full_buffer_memory(r); }),
            "StreamRip full-buffer memory cap exceeded: estimate 2048 MiB > cap 2048 MiB");
}

TEST(FullBufferMemory, TermsForMasksAndParallelChannels) {
  FullBufferMemoryRequest r;
  r.source_width = 10;
  r.source_height = 20;
  r.device_width = 30;
  r.device_height = 40;
  r.planes = 5;
  r.occupancy_needed = true;
  r.light_protection = true;
  r.parallel_channels = true;
  // base = 200 x (5 + 3) + 1200 x 5; scratch = 20 x 30 x 5 + 1200 x 5 + 30 x 5
  EXPECT_EQ(estimate_full_buffer_memory_bytes(r), 1600u + 6000u + 4u * (3000u + 6000u + 150u));
}

TEST(SourceToDeviceRows, SinglePrecisionMapping) {
  EXPECT_EQ(source_y_to_device_y(17, 100, 300, 300), 17u);
  EXPECT_EQ(source_y_to_device_y(17, 100, 300, 600), 34u);
  EXPECT_EQ(source_y_to_device_y(1, 3, 300, 1000), 3u);  // 3.33 rounds down
  EXPECT_EQ(source_y_to_device_y(2, 3, 300, 1000), 7u);  // 6.67 rounds up
  EXPECT_EQ(source_y_to_device_y(3, 3, 300, 1000), 10u);
  EXPECT_EQ(source_y_to_device_y(500, 100, 300, 300), 100u);  // clamped to the device height
  EXPECT_EQ(source_y_to_device_y(1, 1, 300, 100), 0u);
  EXPECT_EQ(source_y_to_device_y(3, 1, 300, 100), 1u);  // a height rounding to 0 counts as 1
  EXPECT_EQ(text_of_thrown<std::runtime_error>([] { source_y_to_device_y(0, 0, 300, 300); }),
            "StreamRip: invalid source/device Y mapping");
  EXPECT_EQ(text_of_thrown<std::runtime_error>([] { source_y_to_device_y(0, 4000000000u, 1, 2); }),
            "StreamRip: device height exceeds uint32 limit");
}

}  // namespace
}  // namespace dtf

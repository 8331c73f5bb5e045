#include <atomic>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/concurrency/thread_priority.h"
#include "rip/engine/rip_engine.h"
#include "rip/engine/row_chunks.h"
#include "rip/engine/screening_kernels.h"
#include "testing/rip/rip_test_support.h"

namespace dtf {
namespace {

using testing::TestMasks;

RipEngine identity_engine(const TestMasks& masks, std::uint32_t src, std::uint32_t x, std::uint32_t y) {
  RipConfig c = masks.config(1, src, x, y);
  c.linear_lut = {testing::identity_curve()};
  return RipEngine(c, RipEngine::Stage::screened);
}

TEST(DeviceResampling, AreaWeightsFollowTheResolutions) {
  TestMasks masks;
  {
    // 600 -> 720: column 0 covers [0, 0.8333), column 1 [0.8333, 1.6667).
    const RipEngine e = identity_engine(masks, 600, 720, 720);
    e.build_x_table(4, 4);
    const std::uint8_t row[4] = {100, 200, 0, 0};
    float out[4];
    e.map_row_x(row, out, 4, 0);
    EXPECT_FLOAT_EQ(out[0], 100.0f);
    EXPECT_NEAR(out[1], 0.2f * 100.0f + 0.8f * 200.0f, 1e-3f);
  }
  {
    // 1200 -> 600: pairs of columns, and the curve is applied before the
    // average, so 0 next to 255 gives 127.5.
    const RipEngine e = identity_engine(masks, 1200, 600, 600);
    e.prepare_x_table(6, 3);
    const std::uint8_t row[6] = {0, 255, 10, 20, 255, 255};
    float out[3];
    e.map_row_x(row, out, 3, 0);
    EXPECT_FLOAT_EQ(out[0], 127.5f);
    EXPECT_FLOAT_EQ(out[1], 15.0f);
    EXPECT_FLOAT_EQ(out[2], 255.0f);
  }
  {
    // Equal resolutions, device wider than the source: no contribution.
    const RipEngine e = identity_engine(masks, 600, 600, 600);
    e.build_x_table(10, 20);
    std::vector<std::uint8_t> row(10, 200);
    std::vector<float> out(20, -1.0f);
    e.map_row_x(row.data(), out.data(), 20, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], 200.0f);
    for (int i = 10; i < 20; ++i) EXPECT_EQ(out[i], 0.0f);
  }
}

TEST(DeviceResampling, AreaSampleInY) {
  TestMasks masks;
  const RipEngine e = identity_engine(masks, 300, 300, 1200);
  const float rows[2 * 3] = {10, 20, 30, 50, 60, 70};
  float out[3];
  // One source row per four device rows: every device row copies it.
  for (std::uint32_t y = 0; y < 4; ++y) {
    e.area_sample_row_y(rows, 1, 3, y, 0.25f, out);
    EXPECT_EQ(out[2], 30.0f);
  }
  // Two source rows into one device row at ratio 2.
  e.area_sample_row_y(rows, 2, 3, 0, 2.0f, out);
  EXPECT_FLOAT_EQ(out[0], 30.0f);
  // Past the source: zeros.
  e.area_sample_row_y(rows, 2, 3, 5, 2.0f, out);
  EXPECT_EQ(out[1], 0.0f);
  // A buffer holding source rows from 7 on.
  e.area_sample_row_y_with_offset(rows, 2, 3, 16, 0.5f, 7, out);
  EXPECT_FLOAT_EQ(out[0], 50.0f);
}

TEST(DeviceResampling, NearestMapping) {
  EXPECT_EQ(RipEngine::map_dest_axis_to_src_nearest(0, 2, 3), 0u);
  EXPECT_EQ(RipEngine::map_dest_axis_to_src_nearest(1, 2, 3), 2u);
  EXPECT_EQ(RipEngine::map_dest_axis_to_src_nearest(5, 9, 1), 0u);
  EXPECT_EQ(RipEngine::map_dest_axis_to_src_nearest(0, 0, 9), 0u);
  // 600 -> 300 takes the second column of each pair (2i + 0.5 rounds up);
  // 300 -> 600 repeats each column.
  EXPECT_EQ(RipEngine::build_nearest_x_map(8, 4), (std::vector<std::uint32_t>{1, 3, 5, 7}));
  EXPECT_EQ(RipEngine::build_nearest_x_map(3, 6), (std::vector<std::uint32_t>{0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(RipEngine::build_nearest_x_map(1, 3), (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST(DeviceResampling, CoverageEdges) {
  const std::uint8_t all2[9] = {2, 2, 2, 2, 2, 2, 2, 2, 2};
  const std::uint8_t all3[9] = {3, 3, 3, 3, 3, 3, 3, 3, 3};
  const std::uint8_t corner[9] = {2, 3, 3, 3, 3, 3, 3, 3, 3};
  EXPECT_FALSE(RipEngine::source_coverage_edge_at(all2, 3, 3, 1, 1));
  EXPECT_FALSE(RipEngine::source_coverage_edge_at(all3, 3, 3, 1, 1));
  EXPECT_TRUE(RipEngine::source_coverage_edge_at(corner, 3, 3, 1, 1));
  // A corner pixel sees four pixels: (0,0) is inside the 2x2 of (1,1) but
  // not of (2,2).
  EXPECT_TRUE(RipEngine::source_coverage_edge_at(corner, 3, 3, 0, 0));
  EXPECT_FALSE(RipEngine::source_coverage_edge_at(corner, 3, 3, 2, 2));
  EXPECT_FALSE(RipEngine::source_coverage_edge_at(nullptr, 3, 3, 1, 1));
  EXPECT_FALSE(RipEngine::source_coverage_edge_at(corner, 3, 3, 3, 0));
}

TEST(DeviceResampling, HardEdgeKeepsNearestValueOnCoverageBoundary) {
  TestMasks masks;
  const RipEngine e = identity_engine(masks, 600, 300, 300);
  // Two source columns per device column; coverage boundary between
  // source columns 3 and 4.
  const std::uint8_t src[8] = {0, 0, 0, 0, 200, 100, 100, 100};
  const std::uint8_t cov[8] = {0, 0, 0, 0, 255, 255, 255, 255};
  float row[4] = {1, 2, 3, 4};
  e.apply_hard_edge_nearest_density_row(src, nullptr, 8, 1, 4, 1, 0, 0, row);
  EXPECT_EQ(row[1], 2.0f);  // coverage absent: unchanged
  e.apply_hard_edge_nearest_density_row(src, cov, 8, 1, 4, 1, 0, 0, row);
  // Device column 1 samples source column 3 (an edge), column 2 samples
  // source 5 (inside), column 0 source 1 (outside).
  EXPECT_EQ(row[0], 1.0f);
  EXPECT_EQ(row[1], 0.0f);
  EXPECT_EQ(row[2], 3.0f);
  EXPECT_EQ(row[3], 4.0f);
}

TEST(DeviceResampling, FixedPointAxisEntries) {
  // Equal resolutions: one source pixel per entry.
  const auto same = detail::area_axis_entry(5, 600, 600, 0, 10);
  EXPECT_EQ(same.first, 5u);
  EXPECT_EQ(same.last, 5u);
  // 1 dpi to 3 dpi: column 0 covers [0, 5592405), column 1 [5592405, 11184811).
  const auto c0 = detail::area_axis_entry(0, 1, 3, 0, 4);
  const auto c1 = detail::area_axis_entry(1, 1, 3, 0, 4);
  EXPECT_EQ(c0.start_q24, 0u);
  EXPECT_EQ(c0.end_q24, 5592405u);
  EXPECT_EQ(c1.start_q24, 5592405u);
  EXPECT_EQ(c1.end_q24, 11184811u);
  // Past the source: empty.
  EXPECT_EQ(detail::area_axis_entry(12, 1, 3, 0, 4).span_q24, 0u);

  std::array<std::uint32_t, 256> curve{};
  for (std::uint32_t v = 0; v < 256; ++v) curve[v] = v * 256;
  const std::uint8_t src[4] = {0, 255, 7, 9};
  std::vector<std::uint32_t> out(4);
  detail::XMapQ8(4, 4, 600, 600, curve).map_row(src, out.data());
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0, 255 * 256, 7 * 256, 9 * 256}));
  detail::XMapQ8(4, 2, 600, 300, curve).map_row(src, out.data());
  EXPECT_EQ(out[0], (255u * 256 + 1) / 2);  // rounded by adding half the span
  EXPECT_EQ(out[1], (7u * 256 + 9u * 256) / 2);
  // 600 -> 720: column 1 takes 0.2 of source 0 and 0.8 of source 1.
  const std::uint8_t ramp[3] = {100, 200, 0};
  detail::XMapQ8(3, 3, 600, 720, curve).map_row(ramp, out.data());
  EXPECT_EQ(out[0], 100u * 256);
  // Column 1 covers [13981013, 27962027) in 2^-24 pixels: 2796203 of
  // source 0 and 11184811 of source 1.
  EXPECT_EQ(out[1], (2796203ull * 25600 + 11184811ull * 51200 + 13981014ull / 2) / 13981014ull);
  // Exact division by reciprocal, checked against the divide instruction.
  std::mt19937_64 rng(1);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t d = 1 + rng() % (1ull << 30);
    const std::uint64_t a = rng() % (1ull << 48);
    ASSERT_EQ(detail::ExactDivisor(d).divide(a), a / d) << a << " / " << d;
  }
}

TEST(RowChunks, ChunkBoundariesAndErrors) {
  struct Case {
    std::uint32_t rows;
    unsigned threads;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> chunks;
  };
  const Case cases[] = {
      {5, 8, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
      {10, 3, {{0, 3}, {3, 6}, {6, 10}}},
      {10, 1, {{0, 10}}},
  };
  for (const Case& c : cases) {
    std::mutex m;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    std::atomic<int> in_scope{0};
    detail::run_row_chunks(c.rows, c.threads, [&](std::uint32_t a, std::uint32_t b) {
      if (background_thread_priority_scope_active()) ++in_scope;
      std::lock_guard<std::mutex> lock(m);
      seen.emplace_back(a, b);
    });
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, c.chunks) << c.rows << " rows on " << c.threads;
    EXPECT_EQ(in_scope.load(), c.chunks.size() > 1 ? static_cast<int>(c.chunks.size()) : 0);
  }
  // Chunks 2 and 1 fail: after every chunk ends, chunk 1's error leaves.
  std::atomic<int> finished{0};
  try {
    detail::run_row_chunks(4, 4, [&](std::uint32_t a, std::uint32_t) {
      ++finished;
      if (a == 2) throw std::runtime_error("chunk 2");
      if (a == 1) throw std::runtime_error("chunk 1");
    });
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "chunk 1");
  }
  EXPECT_EQ(finished.load(), 4);
}

}  // namespace
}  // namespace dtf

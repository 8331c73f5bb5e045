#include "rip/common/drop_map.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace dtf {
namespace {

TEST(DropMap, SizeCapAndEmptyMaps) {
  DropMap over{65536, 32769, {}};
  try {
    over.allocate();
    FAIL() << "expected length_error";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "DropMap: allocation exceeds 2 GiB cap");
  }
  EXPECT_TRUE(over.empty());

  // Exactly 2 GiB is allowed; calloc'd pages are not touched here.
  DropMap exact{65536, 32768, {}};
  exact.allocate();
  EXPECT_EQ(exact.data.size(), DropMap::kMaxBytes);

  DropMap zero_width{0, 10, {}};
  zero_width.allocate();
  EXPECT_TRUE(zero_width.empty());
}

TEST(DropMap, ReallocationKeepsStorageAndClears) {
  DropMap map{16, 8, {}};
  map.allocate();
  const auto* storage = map.data.data();
  map.data[5] = 3;
  map.allocate();
  EXPECT_EQ(map.data.data(), storage);
  for (auto v : map.data) ASSERT_EQ(v, 0);
}

TEST(RipAllocation, FailureCarriesInnermostBufferAndOuterSheet) {
  RipAllocationContext inner;
  inner.buffer = "device_drop_plane";
  inner.requested_buffer_bytes = 1234;
  RipAllocationContext outer;
  outer.stage = "screen";
  outer.buffer = "strip_plane";
  outer.requested_buffer_bytes = 99;
  outer.sheet_number = 2;
  outer.sheet_count = 3;
  outer.canvas_width_px = 100;
  outer.canvas_height_px = 50;
  outer.device_width_px = 200;
  outer.device_height_px = 100;
  try {
    observe_rip_allocation(outer, [&]() -> int {
      return observe_rip_allocation(inner, []() -> int { throw std::bad_alloc(); });
    });
    FAIL();
  } catch (const RipAllocationFailure& f) {
    EXPECT_STREQ(f.context().buffer, "device_drop_plane");
    EXPECT_EQ(f.context().requested_buffer_bytes, 1234u);
    EXPECT_STREQ(f.context().stage, "screen");
    EXPECT_EQ(f.context().sheet_count, 3u);
    EXPECT_EQ(f.context().device_width_px, 200u);
  }
  EXPECT_THROW(observe_rip_allocation(outer, []() -> int { throw std::bad_array_new_length(); }),
               std::bad_array_new_length);
}

// Runs in a child process whose address space is capped just above what it
// already uses, so the 2 GiB request really fails. Exit code 0: the failure
// arrived as RipAllocationFailure with the drop plane's context.
[[noreturn]] void allocate_drop_map_under_address_space_cap() {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
  const rlimit limit{cap, cap};
  if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
  DropMap map{65536, 32768, {}};
  RipAllocationContext outer;
  outer.stage = "screen";
  outer.buffer = "sheet_canvas";
  outer.sheet_number = 1;
  outer.sheet_count = 2;
  outer.canvas_width_px = 10;
  try {
    observe_rip_allocation(outer, [&] { map.allocate(); });
  } catch (const RipAllocationFailure& f) {
    const bool ok = std::strcmp(f.context().buffer, "device_drop_plane") == 0 &&
                    f.context().requested_buffer_bytes == DropMap::kMaxBytes &&
                    std::strcmp(f.context().stage, "screen") == 0 && f.context().sheet_count == 2 &&
                    f.context().canvas_width_px == 10 && map.empty();
    _exit(ok ? 0 : 3);
  }
  _exit(4);
}

TEST(DropMapDeathTest, OutOfMemoryCarriesTheDropPlaneContext) {
  EXPECT_EXIT(allocate_drop_map_under_address_space_cap(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace dtf

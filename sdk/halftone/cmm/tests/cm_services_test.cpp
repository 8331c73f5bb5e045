// The colour-management module's platform layer: memory streams and file
// streams as the profile reader sees them, overflow-checked allocation, and
// the math helpers' handling of not-a-number.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "sdk/halftone/cmm/interface/cm_services.h"

namespace {

struct MemoryStream {
  uint8_t block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CMStream* s = nullptr;
  explicit MemoryStream(int32_t write = 0) {
    ISM_CMIO io{0, block, 10};
    s = ISMCM_fileio_open(&io, 1, write);
  }
  ~MemoryStream() {
    if (s != nullptr) s->close(s);
  }
  uint32_t position() const { return static_cast<CMMemoryStreamState*>(s->state)->position; }
};

TEST(CmServices, MemoryReadStopsAtTheEndOfTheBlock) {
  MemoryStream m;
  ASSERT_NE(m.s, nullptr);
  uint8_t out[4] = {};
  ASSERT_EQ(m.s->seek(m.s, 8, CM_SEEK_START), 0);
  EXPECT_EQ(m.s->read(m.s, out, 4), 2);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(m.position(), 10u);
  EXPECT_EQ(m.s->read(m.s, out, 4), 0);
  EXPECT_EQ(m.s->read(m.s, out, -1), 0);
  EXPECT_EQ(m.s->length(m.s), 10);
}

TEST(CmServices, MemorySeekOrigins) {
  MemoryStream m;
  EXPECT_EQ(m.s->seek(m.s, -10, CM_SEEK_END), 0);
  EXPECT_EQ(m.position(), 0u);
  EXPECT_EQ(m.s->seek(m.s, 3, CM_SEEK_START), 0);
  EXPECT_EQ(m.s->seek(m.s, -11, CM_SEEK_END), -1);
  EXPECT_EQ(m.position(), 3u);
  EXPECT_EQ(m.s->seek(m.s, -4, CM_SEEK_CURRENT), -1);
  EXPECT_EQ(m.s->seek(m.s, -1, CM_SEEK_START), -1);
  EXPECT_EQ(m.s->seek(m.s, 0, 3), -1);
  EXPECT_EQ(m.position(), 3u);
  EXPECT_EQ(m.s->seek(m.s, 20, CM_SEEK_START), 0);
  uint8_t out[2];
  EXPECT_EQ(m.s->read(m.s, out, 2), 0);
}

TEST(CmServices, MemoryWritesNeedTheFlagAndNeverGrowTheBlock) {
  MemoryStream readOnly;
  const uint8_t data[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  EXPECT_EQ(readOnly.s->write(readOnly.s, data, 4), 0);
  MemoryStream writable(1);
  ASSERT_EQ(writable.s->seek(writable.s, 8, CM_SEEK_START), 0);
  EXPECT_EQ(writable.s->write(writable.s, data, 4), 2);
  EXPECT_EQ(writable.block[8], 0xAA);
  EXPECT_EQ(writable.block[9], 0xBB);
}

TEST(CmServices, OpenRefusesUnknownKindsAndMissingFiles) {
  uint8_t byte = 0;
  ISM_CMIO bad{3, &byte, 1};
  EXPECT_EQ(fileio_open(&bad, 1, 0), nullptr);
  EXPECT_EQ(fileio_open(nullptr, 1, 0), nullptr);
  ISM_CMIO missing{1, "/nonexistent/zuvra/profile.icc", 0};
  EXPECT_EQ(fileio_open(&missing, 1, 0), nullptr);
  ISM_CMIO kind2{2, &byte, 1};
  CMStream* s = fileio_open(&kind2, 1, 0);
  ASSERT_NE(s, nullptr);
  s->close(s);
}

TEST(CmServices, FileStreamModes) {
  const auto path = std::filesystem::temp_directory_path() / "zuvra_cm_services_test.bin";
  std::filesystem::remove(path);
  const std::string name = path.string();
  ISM_CMIO io{1, name.c_str(), 0};
  EXPECT_EQ(fileio_open(&io, 1, 1), nullptr) << "read and write needs an existing file";
  { std::ofstream(path, std::ios::binary) << "0123456789"; }
  CMStream* s = fileio_open(&io, 1, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length(s), 10);
  char buffer[4] = {};
  ASSERT_EQ(s->seek(s, -3, CM_SEEK_END), 0);
  EXPECT_EQ(s->read(s, buffer, 4), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(s->seek(s, 0, 7), -1);
  s->close(s);
  CMStream* w = fileio_open(&io, 0, 1);
  ASSERT_NE(w, nullptr);
  w->close(w);
  EXPECT_EQ(std::filesystem::file_size(path), 0u) << "write only truncates";
  EXPECT_EQ(fileio_open(&io, 0, 0), nullptr);
  std::filesystem::remove(path);
}

TEST(CmServices, AllocationRefusesProductsThatDoNotFit) {
  // 0x15555556 x 12 wraps to 8 in 32 bits.
  EXPECT_EQ(ISMCM_Heap_Alloc(0x15555556, 12), nullptr);
  EXPECT_EQ(ISMCM_Heap_Alloc(-1, 4), nullptr);
  EXPECT_EQ(ISMCM_Heap_Alloc(65536, 65536), nullptr);
  void* p = ISMCM_Heap_Alloc(3, 4);
  ASSERT_NE(p, nullptr);
  ISMCM_Heap_Free(p);
  ISMCM_Heap_Free(nullptr);
  EXPECT_EQ(ISMCM_Mem_Alloc(0, 4), nullptr);
  EXPECT_EQ(ISMCM_Mem_Alloc(0x40000000, 8), nullptr);
  CMMemHandle h = ISMCM_Mem_Alloc(4, 4);
  ASSERT_NE(h, nullptr);
  void* locked = ISMCM_Mem_Lock(h);
  EXPECT_EQ(ISMCM_Mem_Lock(h), locked);
  ISMCM_MemSet(locked, 0x1FF, 16);
  EXPECT_EQ(static_cast<uint8_t*>(locked)[15], 0xFF);
  ISMCM_MemClear(locked, 16);
  EXPECT_EQ(static_cast<uint8_t*>(locked)[15], 0);
  ISMCM_Mem_Unlock(h);
  ISMCM_Mem_Free(h);
  EXPECT_EQ(ISMCM_Mem_Lock(nullptr), nullptr);
}

TEST(CmServices, MathHelpers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(cm_max(1.0, nan)));
  EXPECT_EQ(cm_max(nan, 1.0), 1.0);
  EXPECT_EQ(cm_min(2.0, 3.0), 2.0);
  EXPECT_EQ(ISMCM_Abs(-5), 5);
  EXPECT_EQ(ISMCM_fabs(-0.5), 0.5);
  EXPECT_EQ(ISMCM_Floor(-1.5), -2.0);
  EXPECT_DOUBLE_EQ(ISMCM_Pow(2.0, 10.0), 1024.0);
  EXPECT_DOUBLE_EQ(ISMCM_Sqrt(9.0), 3.0);
}

}  // namespace

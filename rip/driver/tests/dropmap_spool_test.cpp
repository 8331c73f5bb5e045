#include "rip/driver/dropmap_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/fs/file_syscalls_testing.h"
#include "rip/driver/tests/driver_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::text_of_thrown;

namespace fs = std::filesystem;
using testing::make_dropmap_bundle;
using testing::make_filled_bundle;
using testing::TempDir;

// A raster whose levels cycle through 0..3 differently per channel.
FinalDropMapBundle pattern(std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
  return make_dropmap_bundle(width, height, channels,
                             [](auto c, auto x, auto y) { return static_cast<std::uint8_t>((x * 7 + y * 3 + c) % 4); });
}

// Appends `raster` in blocks of `rows_per_block` rows and seals the spool.
void fill(FinalDropMapSpool& spool, const FinalDropMapBundle& raster, std::uint32_t rows_per_block) {
  for (std::uint32_t row = 0; row < raster.height(); row += rows_per_block) {
    spool.append_rows(raster, row, std::min(rows_per_block, raster.height() - row));
  }
  spool.finish();
}

void expect_blocks_match(const FinalDropMapSpool& spool, const FinalDropMapBundle& raster) {
  std::uint32_t row = 0;
  for (std::uint64_t i = 0; i < spool.blocks().size(); ++i) {
    const FinalDropMapBundle block = spool.read_block(i);
    ASSERT_EQ(block.maps.size(), raster.maps.size());
    for (std::size_t c = 0; c < raster.maps.size(); ++c) {
      for (std::uint32_t j = 0; j < block.height(); ++j) {
        ASSERT_EQ(0, std::memcmp(block.maps[c].row(j), raster.maps[c].row(row + j), raster.width()))
            << "block " << i << " channel " << c << " row " << j;
      }
    }
    row += block.height();
  }
  EXPECT_EQ(row, raster.height());
}

std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(FinalDropMapSpool, PackedLayoutPutsTheFirstPixelInTheLowBits) {
  TempDir dir;
  FinalDropMapSpool spool(dir.path().string(), 5, 1, 1, 1000, 1);
  EXPECT_EQ(spool.row_bytes(), 2u);
  spool.append_rows(make_dropmap_bundle(5, 1, 1, [](auto, auto x, auto) { return x == 4 ? 2 : (x == 0 ? 3 : 0); }),
                    0, 1);
  spool.finish();
  spool.spill_to_disk();
  // The spilled file is the buffer byte for byte; read it back through the
  // record and check the CRC the block carries against the known bytes.
  const auto& block = spool.blocks().at(0);
  EXPECT_EQ(block.size, 2u);
  const std::uint8_t expected[2] = {0x03, 0x02};  // pixel 4: low bits of byte 1, other six bits 0
  EXPECT_EQ(block.crc32, static_cast<std::uint32_t>(crc32_z(0, expected, 2)));
  const FinalDropMapBundle back = spool.read_block(0);
  EXPECT_EQ(back.maps[0].row(0)[0], 3);
  EXPECT_EQ(back.maps[0].row(0)[4], 2);

  // A wide block, packed by the rule pixel by pixel, has the CRC-32 of the
  // block the spool packed.
  const FinalDropMapBundle wide = pattern(203, 3, 2);
  FinalDropMapSpool spool_wide(dir.path().string(), 203, 3, 2, 0, 0);
  spool_wide.append_rows(wide, 1, 2);
  std::vector<std::uint8_t> packed(51 * 2 * 2, 0);
  for (std::uint32_t c = 0; c < 2; ++c) {
    for (std::uint32_t j = 0; j < 2; ++j) {
      for (std::uint32_t k = 0; k < 203; ++k) {
        packed[(2 * c + j) * 51 + k / 4] |= static_cast<std::uint8_t>(wide.maps[c].row(1 + j)[k] << (2 * (k % 4)));
      }
    }
  }
  EXPECT_EQ(spool_wide.blocks().at(0).crc32, static_cast<std::uint32_t>(crc32_z(0, packed.data(), packed.size())));

  FinalDropMapSpool one(dir.path().string(), 1, 1, 1, 169, 1);
  one.append_rows(make_filled_bundle(1, 1, 1, 3), 0, 1);
  EXPECT_EQ(one.payload_bytes(), 1u);
  EXPECT_EQ(FinalDropMapSpool::estimate_memory_bytes(1, 1, 1, 1), 169u);
}

TEST(FinalDropMapSpool, RoundTripsInMemoryAndOnDisk) {
  TempDir dir;
  // 133 pixels: two rounds of 64, one word of 8 and a tail of 5.
  const FinalDropMapBundle raster = pattern(133, 23, 3);
  const std::uint64_t budget = FinalDropMapSpool::estimate_memory_bytes(133, 23, 3, 3);

  FinalDropMapSpool memory(dir.path().string(), 133, 23, 3, budget, 3);
  fill(memory, raster, 10);
  EXPECT_TRUE(memory.in_memory());
  EXPECT_EQ(memory.payload_bytes(), 34u * 23u * 3u);
  EXPECT_EQ(memory.bytes_appended(), memory.payload_bytes());
  expect_blocks_match(memory, raster);
  EXPECT_EQ(memory.read_bytes(), 0u);

  memory.spill_to_disk();
  EXPECT_FALSE(memory.in_memory());
  memory.spill_to_disk();  // already on disk: nothing happens
  expect_blocks_match(memory, raster);
  EXPECT_EQ(memory.read_bytes(), memory.payload_bytes());

  FinalDropMapSpool disk(dir.path().string(), 133, 23, 3, 0, 0);
  fill(disk, raster, 4);
  EXPECT_EQ(disk.blocks().size(), 6u);
  expect_blocks_match(disk, raster);
}

TEST(FinalDropMapSpool, BackingFileHasNoNameWhileInUse) {
  TempDir dir;
  const fs::path folder = dir.path() / "ZUVRA-work" / "rip_spool";  // created on demand
  FinalDropMapSpool spool(folder.string(), 64, 4, 2, 0, 0);
  fill(spool, pattern(64, 4, 2), 4);
  EXPECT_EQ(entries_in(folder), 0u);
  // The data lives behind a descriptor of ours whose file was unlinked.
  bool deleted_spool_open = false;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (target.find(".zuvra-dropmap-") != std::string::npos && target.find("(deleted)") != std::string::npos) {
      deleted_spool_open = true;
    }
  }
  EXPECT_TRUE(deleted_spool_open);
  expect_blocks_match(spool, pattern(64, 4, 2));
}

TEST(FinalDropMapSpool, CorruptDiskBlockFailsItsChecksumButMemoryIsNotChecked) {
  TempDir dir;
  FinalDropMapSpool spool(dir.path().string(), 16, 8, 2, 0, 0);
  fill(spool, pattern(16, 8, 2), 4);
  {
    platform::ScopedFileSyscalls sys;
    sys->pread = [](int fd, void* data, std::size_t size, off_t offset) {
      const ssize_t n = ::pread(fd, data, size, offset);
      if (n > 0) static_cast<std::uint8_t*>(data)[n / 2] ^= 0x40;  // one bit flips on the way back
      return n;
    };
    EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { spool.read_block(1); }),
              "The repeated-image RIP cache failed its block checksum.");
  }
  EXPECT_NO_THROW(spool.read_block(1));
}

TEST(FinalDropMapSpool, AppendsAreCheckedAndFailuresRecordNothing) {
  TempDir dir;
  const std::string folder = dir.path().string();
  const FinalDropMapBundle raster = pattern(8, 6, 2);
  FinalDropMapSpool spool(folder, 8, 6, 2, FinalDropMapSpool::estimate_memory_bytes(8, 6, 2, 3), 3);
  const char* invalid = "FinalDropMapSpool: invalid block append";
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { spool.append_rows(pattern(9, 6, 2), 0, 1); }), invalid);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { spool.append_rows(pattern(8, 6, 3), 0, 1); }), invalid);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { spool.append_rows(raster, 0, 0); }), invalid);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { spool.append_rows(raster, 7, 1); }), invalid);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { spool.append_rows(raster, 4, 3); }), invalid);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { spool.append_rows(raster, 0, 7); }), invalid);

  auto bad = raster;
  bad.maps[1].row(2)[5] = 4;
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { spool.append_rows(bad, 0, 3); }),
            "FinalDropMapSpool: invalid drop value; expected 0..3");
  EXPECT_EQ(spool.bytes_appended(), 0u);
  EXPECT_TRUE(spool.blocks().empty());

  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { spool.read_block(0); }),
            "FinalDropMapSpool: invalid or unfinished block read");
  EXPECT_EQ(text_of_thrown<std::logic_error>([&] { spool.spill_to_disk(); }),
            "Cannot spill an unfinished repeated-image RIP cache");
  spool.append_rows(raster, 0, 2);
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { spool.finish(); }), "FinalDropMapSpool: incomplete canonical raster");
  spool.append_rows(raster, 2, 2);
  spool.append_rows(raster, 4, 1);
  // Rows remain, but the directory was sized for three blocks.
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { spool.append_rows(raster, 5, 1); }), invalid);

  FinalDropMapSpool full(folder, 8, 6, 2, FinalDropMapSpool::estimate_memory_bytes(8, 6, 2, 2), 2);
  full.append_rows(raster, 0, 6);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { full.append_rows(raster, 0, 1); }), invalid);
  full.finish();
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { full.append_rows(raster, 0, 1); }), invalid);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { full.read_block(1); }),
            "FinalDropMapSpool: invalid or unfinished block read");
}

TEST(FinalDropMapSpool, SizesAndBudgetsAreChecked) {
  TempDir dir;
  const std::string folder = dir.path().string();
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { FinalDropMapSpool("", 1, 1, 1, 0, 0); }),
            "FinalDropMapSpool: invalid directory or dimensions");
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { FinalDropMapSpool(folder, 0, 1, 1, 0, 0); }),
            "FinalDropMapSpool: invalid directory or dimensions");
  EXPECT_EQ(text_of_thrown<std::length_error>([&] { FinalDropMapSpool(folder, 4294967295u, 4294967295u, 64, 0, 0); }),
            "FinalDropMapSpool: payload size overflow");
  EXPECT_EQ(text_of_thrown<std::length_error>([&] { FinalDropMapSpool(folder, 4294967295u, 4294967295u, 3, 0, 0); }),
            "FinalDropMapSpool: file offset overflow");
  EXPECT_EQ(text_of_thrown<std::length_error>([&] { FinalDropMapSpool(folder, 4, 4, 1, 4 + 24 + 143, 1); }),
            "FinalDropMapSpool: packed memory budget is insufficient");
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { FinalDropMapSpool::estimate_memory_bytes(1, 1, 1, 0); }),
            "FinalDropMapSpool: invalid packed memory dimensions");
  EXPECT_EQ(text_of_thrown<std::length_error>([&] { FinalDropMapSpool::estimate_memory_bytes(1, 1, 1, UINT64_MAX / 24); }),
            "FinalDropMapSpool: packed memory size overflow");
}

TEST(FinalDropMapSpool, DiskFailuresUseTheirSentences) {
  TempDir dir;
  const std::string folder = dir.path().string();
  // About 4 EiB of packed raster: no volume has that much room.
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { FinalDropMapSpool(folder, 4000000000u, 4000000000u, 1, 0, 0); }),
            "Not enough disk space for the repeated-image RIP cache.");
  EXPECT_EQ(entries_in(dir.path()), 0u);

  platform::ScopedFileSyscalls sys;
  int exclusive_opens = 0;
  sys->open = [&](const char* path, int flags, mode_t mode) {
    if ((flags & O_EXCL) != 0 && exclusive_opens++ == 0) {
      errno = EEXIST;  // somebody holds the first name
      return -1;
    }
    return ::open(path, flags, mode);
  };
  FinalDropMapSpool spool(folder, 8, 2, 1, 0, 0);
  EXPECT_EQ(exclusive_opens, 2);

  sys->write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  const std::string text = text_of_thrown<std::runtime_error>([&] { spool.append_rows(pattern(8, 2, 1), 0, 2); });
  EXPECT_EQ(text.rfind("Cannot write the repeated-image RIP cache: ", 0), 0u) << text;
  EXPECT_EQ(spool.bytes_appended(), 0u);

  FinalDropMapSpool memory(folder, 8, 2, 1, FinalDropMapSpool::estimate_memory_bytes(8, 2, 1, 1), 1);
  fill(memory, pattern(8, 2, 1), 2);
  const std::string spill = text_of_thrown<std::runtime_error>([&] { memory.spill_to_disk(); });
  EXPECT_EQ(spill.rfind("Cannot spill the repeated-image RIP cache: ", 0), 0u) << spill;
  EXPECT_TRUE(memory.in_memory());
  expect_blocks_match(memory, pattern(8, 2, 1));

  sys->open = [](const char*, int, mode_t) {
    errno = EACCES;
    return -1;
  };
  const std::string create = text_of_thrown<std::runtime_error>([&] { FinalDropMapSpool(folder, 8, 2, 1, 0, 0); });
  EXPECT_EQ(create.rfind("Cannot create the repeated-image RIP cache: ", 0), 0u) << create;
  sys->open = [](const char*, int, mode_t) {
    errno = EEXIST;
    return -1;
  };
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { FinalDropMapSpool(folder, 8, 2, 1, 0, 0); }),
            "Cannot reserve a unique repeated-image RIP cache file.");
}

}  // namespace
}  // namespace dtf

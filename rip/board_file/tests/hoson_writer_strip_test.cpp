#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/foundation/sha256.h"
#include "rip/board_file/hoson_writer.h"
#include "testing/rip/print_file_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::error_of;
using A = OutputChannelAssignment;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;

std::vector<DropMap> random_maps(std::uint32_t width, std::uint32_t height, std::uint32_t seed, int count = 5) {
  std::mt19937 rng(seed);
  std::vector<DropMap> maps;
  for (int i = 0; i < count; ++i) {
    DropMap map{width, height, {}};
    map.allocate();
    for (auto& v : map.data) v = static_cast<std::uint8_t>(rng());
    maps.push_back(std::move(map));
  }
  return maps;
}

// Rows [first, first + rows) of every map.
std::vector<DropMap> strip_of(const std::vector<DropMap>& maps, std::uint32_t first, std::uint32_t rows) {
  std::vector<DropMap> strip;
  for (const DropMap& map : maps) {
    DropMap part{map.width, rows, {}};
    part.allocate();
    std::copy_n(map.row(first), std::size_t{map.width} * rows, part.data.begin());
    strip.push_back(std::move(part));
  }
  return strip;
}

std::size_t file_count(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(HosonWriterStrip, StripsInEitherOrderGiveTheWholeFileBytes) {
  TempDir dir;
  const auto maps = random_maps(37, 1000, 1);
  HosonWriter writer;
  writer.write_dropmaps(maps, (dir / "whole.prt").string());
  const std::string whole = read_file(dir / "whole.prt");

  writer.begin_stream_write((dir / "desc.prt").string(), 37, 1000);
  for (auto [first, rows] : {std::pair{600u, 400u}, {200u, 400u}, {0u, 200u}}) {
    writer.write_dropmaps_strip(strip_of(maps, first, rows), first);
  }
  writer.end_stream_write();
  EXPECT_EQ(read_file(dir / "desc.prt"), whole);

  writer.begin_stream_write((dir / "random.prt").string(), 37, 1000, HosonStreamWriteOrder::random_access);
  for (auto [first, rows] : {std::pair{200u, 400u}, {0u, 200u}, {600u, 400u}}) {
    writer.write_dropmaps_strip(strip_of(maps, first, rows), first);
  }
  writer.end_stream_write();
  EXPECT_EQ(read_file(dir / "random.prt"), whole);
  EXPECT_EQ(file_count(dir.path()), 3u);

  // Strips written on the writer's own thread while the caller goes on,
  // strips of different heights among them.
  HosonWriter background;
  background.set_background_strip_writes([] { return true; });
  for (const auto order : {HosonStreamWriteOrder::descending_rows, HosonStreamWriteOrder::random_access}) {
    const std::string name = order == HosonStreamWriteOrder::random_access ? "bg_random.prt" : "bg_desc.prt";
    background.begin_stream_write((dir / name).string(), 37, 1000, order);
    for (auto [first, rows] : {std::pair{600u, 400u}, {200u, 400u}, {0u, 200u}}) {
      background.write_dropmaps_strip(strip_of(maps, first, rows), first);
    }
    background.end_stream_write();
    EXPECT_EQ(read_file(dir / name), whole) << name;
  }
  EXPECT_EQ(file_count(dir.path()), 5u);
}

TEST(HosonWriterStrip, AFailedBackgroundWriteEndsTheStreamBeforePublishing) {
  TempDir dir;
  const auto maps = random_maps(16, 600, 4);
  const std::string target = (dir / "bg.prt").string();
  testing::write_file(target, "previous print");
  for (const bool failing_last : {false, true}) {
    HosonWriter writer;
    writer.set_background_strip_writes([] { return true; });
    int strips = 0;
    // The first strip's bytes fail (or the last one's): the caller hears of
    // it at the next strip or when it finishes the stream.
    writer.set_file_write_function([&strips, failing_last](const void* data, std::size_t size, std::FILE* file) {
      if (size > 4 && ++strips == (failing_last ? 3 : 1)) {
        errno = EIO;
        return std::size_t{0};
      }
      return std::fwrite(data, 1, size, file);
    });
    writer.begin_stream_write(target, 16, 600);
    const auto run = [&] {
      for (auto [first, rows] : {std::pair{400u, 200u}, {200u, 200u}, {0u, 200u}}) {
        writer.write_dropmaps_strip(strip_of(maps, first, rows), first);
      }
      writer.end_stream_write();
    };
    const std::string error = error_of(run);
    EXPECT_EQ(error.rfind("HosonWriter I/O failure: operation=write stage=strip row cycles", 0), 0u) << error;
    EXPECT_FALSE(writer.stream_open());
    EXPECT_EQ(read_file(target), "previous print");
    EXPECT_EQ(file_count(dir.path()), 1u);
  }
}

TEST(HosonWriterStrip, RefusalsEndTheStream) {
  TempDir dir;
  const auto maps = random_maps(16, 1000, 2);
  struct Case {
    const char* name;
    HosonStreamWriteOrder order;
    std::function<void(HosonWriter&)> run;
    const char* error;
  };
  const Case cases[] = {
      {"overlap", HosonStreamWriteOrder::random_access,
       [&](HosonWriter& w) {
         w.write_dropmaps_strip(strip_of(maps, 0, 200), 0);
         w.write_dropmaps_strip(strip_of(maps, 100, 200), 100);
       },
       "HosonWriter::write_dropmaps_strip: random-access strips must not overlap"},
      {"three maps", HosonStreamWriteOrder::descending_rows,
       [&](HosonWriter& w) {
         auto strip = strip_of(maps, 800, 200);
         strip.resize(3);
         w.write_dropmaps_strip(strip, 800);
       },
       "HosonWriter::write_dropmaps_strip: need at least 4 non-empty dropmaps (CMYK)"},
      {"empty C", HosonStreamWriteOrder::descending_rows,
       [&](HosonWriter& w) {
         auto strip = strip_of(maps, 800, 200);
         strip[0] = DropMap{};
         w.write_dropmaps_strip(strip, 800);
       },
       "HosonWriter::write_dropmaps_strip: need at least 4 non-empty dropmaps (CMYK)"},
      {"width", HosonStreamWriteOrder::descending_rows,
       [&](HosonWriter& w) { w.write_dropmaps_strip(random_maps(15, 10, 3), 990); },
       "HosonWriter::write_dropmaps_strip: width mismatch"},
      {"bounds", HosonStreamWriteOrder::random_access,
       [&](HosonWriter& w) { w.write_dropmaps_strip(strip_of(maps, 0, 200), 900); },
       "HosonWriter::write_dropmaps_strip: strip is out of device bounds"},
      {"sizes", HosonStreamWriteOrder::descending_rows,
       [&](HosonWriter& w) {
         auto strip = strip_of(maps, 800, 200);
         strip[2] = strip_of(maps, 0, 199)[2];
         w.write_dropmaps_strip(strip, 800);
       },
       "HosonWriter::write_dropmaps_strip: inconsistent strip dropmap sizes"},
      {"short data", HosonStreamWriteOrder::descending_rows,
       [&](HosonWriter& w) {
         auto strip = strip_of(maps, 800, 200);
         strip[3].data.resize(100);
         w.write_dropmaps_strip(strip, 800);
       },
       "HosonWriter::write_dropmaps_strip: inconsistent strip dropmap sizes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HosonWriter writer;
    writer.begin_stream_write((dir / "s.prt").string(), 16, 1000, c.order);
    EXPECT_EQ(error_of([&] { c.run(writer); }), c.error);
    EXPECT_FALSE(writer.stream_open());
    EXPECT_EQ(file_count(dir.path()), 0u);
  }
}

TEST(HosonWriterStrip, EmptyAndZeroRowStrips) {
  TempDir dir;
  auto maps = random_maps(16, 4, 4);
  maps[1] = DropMap{};  // M empty: written as zeros, not refused
  HosonWriter writer;
  writer.begin_stream_write((dir / "z.prt").string(), 16, 4);
  // A first map with pixel data but no rows changes nothing.
  std::vector<DropMap> zero_rows(4, DropMap{16, 0, DropBytes(1)});
  writer.write_dropmaps_strip(zero_rows, 0);
  EXPECT_TRUE(writer.stream_open());
  writer.write_dropmaps_strip(maps, 0);
  writer.end_stream_write();
  const std::string bytes = read_file(dir / "z.prt");
  ASSERT_EQ(bytes.size(), 48u + 4 * 20);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(bytes.substr(48 + r * 20 + 2 * 4, 4), std::string(4, '\0'));  // slot 2 carries M
  }
}

TEST(HosonWriterStrip, WorkerCountFollowsTheEnvironment) {
  const std::uint64_t hardware = std::thread::hardware_concurrency();
  const std::uint64_t budget = std::min<std::uint64_t>(hardware < 3 ? 2 : hardware, 12);
  ScopedEnv threads("KELMORIN_WRITER_THREADS", nullptr);
  {
    ScopedEnv mode("KELMORIN_PARALLEL_WRITER_ROWS", "Disable");
    EXPECT_EQ(hoson_writer_strip_worker_count(100000, 1 << 20), 1u);
  }
  {
    ScopedEnv mode("KELMORIN_PARALLEL_WRITER_ROWS", "FORCE");
    EXPECT_EQ(hoson_writer_strip_worker_count(2, 8), std::min<std::uint64_t>(2, budget));
    EXPECT_EQ(hoson_writer_strip_worker_count(1, 8), 1u);
    ScopedEnv many("KELMORIN_WRITER_THREADS", "100");
    EXPECT_EQ(hoson_writer_strip_worker_count(1000, 8), 32u);
    ScopedEnv zero("KELMORIN_WRITER_THREADS", "0");
    EXPECT_EQ(hoson_writer_strip_worker_count(1000, 8), budget);
    ScopedEnv junk("KELMORIN_WRITER_THREADS", "abc");
    EXPECT_EQ(hoson_writer_strip_worker_count(1000, 8), budget);
    ScopedEnv five("KELMORIN_WRITER_THREADS", "5x");
    EXPECT_EQ(hoson_writer_strip_worker_count(1000, 8), 5u);
  }
  ScopedEnv mode("KELMORIN_PARALLEL_WRITER_ROWS", "auto");
  ScopedEnv eight("KELMORIN_WRITER_THREADS", "8");
  EXPECT_EQ(hoson_writer_strip_worker_count(511, 1 << 20), 1u);    // too few rows
  EXPECT_EQ(hoson_writer_strip_worker_count(4096, 4095), 1u);      // under 16 MiB
  EXPECT_EQ(hoson_writer_strip_worker_count(4096, 4096), 8u);      // exactly 16 MiB
  EXPECT_EQ(hoson_writer_strip_worker_count(600, 1 << 20), 4u);    // one thread per 128 rows
}

TEST(HosonWriterStrip, FileIsIdenticalWhateverTheWorkerCount) {
  TempDir dir;
  const auto maps = random_maps(1003, 700, 5);
  std::vector<A> shared = {A::K, A::C, A::C, A::Y, A::W, A::Off, A::M};  // non-distinct slot table
  struct Config {
    const char* parallel;
    const char* threads;
  };
  const Config configs[] = {{"off", nullptr}, {"force", "1"}, {"force", "12"}, {"force", "3"}, {"auto", nullptr}};
  for (bool distinct : {true, false}) {
    std::string reference;
    for (const Config& config : configs) {
      ScopedEnv parallel("KELMORIN_PARALLEL_WRITER_ROWS", config.parallel);
      ScopedEnv threads("KELMORIN_WRITER_THREADS", config.threads);
      HosonWriter writer;
      if (!distinct) {
        writer.channel_map = shared;
        writer.explicit_slot_map = false;
      }
      const std::string path = (dir / "p.prt").string();
      writer.write_dropmaps(maps, path);
      const std::string hash = sha256_hex(read_file(path));
      if (reference.empty()) reference = hash;
      EXPECT_EQ(hash, reference) << config.parallel << " " << (config.threads ? config.threads : "-");
    }
  }
}

TEST(HosonWriterStrip, ProfileCountersAddUpWhenEnabled) {
  TempDir dir;
  HosonWriter writer;
  const auto maps = random_maps(64, 10, 6);
  writer.write_dropmaps(maps, (dir / "a.prt").string());
  EXPECT_EQ(writer.profile_stats().rows_written, 0u);
  writer.set_profile_enabled(true);
  writer.write_dropmaps(maps, (dir / "b.prt").string());
  writer.write_dropmaps(maps, (dir / "c.prt").string());
  const HosonWriterProfileStats stats = writer.profile_stats();
  EXPECT_EQ(stats.rows_written, 20u);
  EXPECT_EQ(stats.bytes_written, 2u * 10 * 5 * 16);
  EXPECT_GT(stats.pack_ns, 0u);
  writer.reset_profile_stats();
  EXPECT_EQ(writer.profile_stats().bytes_written, 0u);
}

}  // namespace
}  // namespace dtf

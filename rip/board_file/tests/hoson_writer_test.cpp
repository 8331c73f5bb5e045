#include "rip/board_file/hoson_writer.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs/file_syscalls_testing.h"
#include "rip/board_file/print_file_inspector.h"
#include "testing/rip/print_file_test_support.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::error_of;
constexpr auto device = testing::board_device;
using A = OutputChannelAssignment;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Ink-ordered drop maps (C M Y K W) whose levels differ per ink, row and
// column. Row 0 of C starts with 3 0 2 1, which packs to 0xC9.
std::vector<DropMap> ink_maps(std::uint32_t width, std::uint32_t height, int inks = 5) {
  std::vector<DropMap> maps;
  for (int ink = 0; ink < inks; ++ink) {
    DropMap map{width, height, {}};
    map.allocate();
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) map.row(y)[x] = static_cast<std::uint8_t>((x * 5 + y * 3 + ink * 7 + 3) % 4);
    }
    maps.push_back(std::move(map));
  }
  // C row 0: levels 3 0 2 1 ... (x * 5 + 3) % 4 = 3, 0, 1, 2: set explicitly.
  const std::uint8_t golden[] = {3, 0, 2, 1};
  for (std::uint32_t x = 0; x < 4 && x < width; ++x) maps[0].row(0)[x] = golden[x];
  return maps;
}

std::string packed(const DropMap* map, std::uint32_t row, std::uint32_t stride) {
  std::string out(stride, '\0');
  if (map == nullptr) return out;
  for (std::uint32_t x = 0; x < map->width; ++x) {
    out[x / 4] = static_cast<char>(out[x / 4] | ((map->row(row)[x] & 3) << (6 - 2 * (x % 4))));
  }
  return out;
}

std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Layout {
  const char* name;
  DeviceSpec device;
  std::vector<A> explicit_map;           // empty: the device's default map, ink-ordered maps
  std::vector<std::uint32_t> header;     // every header word, literally
  std::vector<int> slot_inks;            // drop map per slot, -1 for none
};

// Width 5, height 3: packed rows of 2 bytes, so every layout shows its
// alignment padding.
std::vector<Layout> layouts() {
  return {
      {"HosonQ3900", device(DeviceBoard::Hoson, PrintHead::Q3900), {},
       {0x5555, 720, 1800, 4, 3, 5, 0, 5, 2, 6, 0, 0}, {3, 0, 1, 2, 4}},
      {"HosonQ1900", device(DeviceBoard::Hoson, PrintHead::Q1900), {},
       {0x5555, 720, 1800, 4, 3, 5, 0, 5, 2, 4, 0, 0}, {3, 0, 1, 2, 4}},
      {"HosonQX300", device(DeviceBoard::Hoson, PrintHead::QX300), {},
       {0x5555, 720, 720, 8, 3, 5, 0, 7, 2, 0, 0, 0}, {3, 0, 1, 2, 4, -1, -1}},
      {"SenyangQX300", device(DeviceBoard::Senyang, PrintHead::QX300), {},
       {0x5555, 720, 720, 8, 3, 5, 0, 8, 2, 0, 0, 0}, {3, 0, 1, 2, -1, -1, 4, 4}},
      {"WellPrintQX300", device(DeviceBoard::WellPrintM1630, PrintHead::QX300), {},
       {0x5555, 720, 1080, 8, 3, 5, 0x3DA516B6, 5, 2, 6, 1, 0}, {3, 0, 1, 2, 4}},
      {"Byhx5", device(DeviceBoard::BYHX, PrintHead::Q3900), {},
       {0x58485942, 3, 5, 3, 5, 2, 720, 1800, 0, 2, 0, 6, 0, 768, 0, 0, 0, 0, 0, 0, 0}, {2, 1, 0, 3, 4}},
      {"Byhx10", device(DeviceBoard::BYHX, PrintHead::Q3900),
       {A::Y, A::M, A::C, A::K, A::Spot1, A::Off, A::Spot3, A::Spot4, A::W, A::W},
       {0x58485942, 3, 5, 3, 10, 2, 720, 1800, 0, 4, 1, 6, 0, 768, 0, 0, 0, 0, 0, 0, 0},
       {0, 1, 2, 3, 4, -1, 6, 7, 8, 9}},
  };
}

TEST(HosonWriterGolden, EveryBoardLayoutToTheByte) {
  TempDir dir;
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    HosonWriter writer;
    writer.set_device(layout.device);
    std::vector<DropMap> maps = ink_maps(5, 3, layout.explicit_map.empty() ? 5 : 10);
    if (!layout.explicit_map.empty()) {
      writer.channel_map = normalize_output_channel_map(layout.device, layout.explicit_map);
      writer.explicit_slot_map = true;
    }
    const std::string target = (dir / (std::string(layout.name) + ".prt")).string();
    writer.write_dropmaps(maps, target);

    std::string expected;
    for (std::uint32_t w : layout.header) testing::append_le32(expected, w);
    const bool byhx = layout.header.size() == 21;
    const std::uint32_t stride = layout.header[byhx ? 9 : 3];
    for (std::uint32_t r = 0; r < 3; ++r) {  // bottom-up
      for (int ink : layout.slot_inks) expected += packed(ink < 0 ? nullptr : &maps[ink], 2 - r, stride);
    }
    const std::string actual = read_file(target);
    EXPECT_EQ(actual.size(), layout.header.size() * 4 + 3 * stride * layout.slot_inks.size());
    EXPECT_EQ(actual, expected);
  }
  // Hoson Q3900: slot 1 carries C, whose top image row starts 3 0 2 1; the
  // top row is the last cycle of the file.
  const std::string hoson = read_file(dir / "HosonQ3900.prt");
  EXPECT_EQ(static_cast<std::uint8_t>(hoson[48 + 2 * 20 + 1 * 4]), 0xC9);
  // Nothing but the targets is left in the folder.
  EXPECT_EQ(files_in(dir.path()).size(), layouts().size());
}

TEST(HosonWriterGolden, SlotsSharingAnInkCarryIdenticalBytes) {
  TempDir dir;
  HosonWriter writer;
  writer.set_device(device(DeviceBoard::Senyang, PrintHead::QX300));  // K C M Y Off Off W W
  auto maps = ink_maps(9, 4);
  maps[1] = DropMap{};  // M empty: its slot is written as zeros
  writer.write_dropmaps(maps, (dir / "s.prt").string());
  const PrintFileBodyInspection body = inspect_print_file_body((dir / "s.prt").string(), 0);
  ASSERT_TRUE(body.stats_valid);
  const auto pair = [&](std::uint32_t a, std::uint32_t b) {
    for (const auto& p : body.slot_pairs) {
      if (p.slot_a == a && p.slot_b == b) return p;
    }
    return PrintFileSlotPairStats{};
  };
  EXPECT_TRUE(pair(6, 7).exact);
  EXPECT_EQ(body.slots[2].occupancy, "zero");
  EXPECT_EQ(body.slots[4].occupancy, "zero");
  EXPECT_NE(body.slots[1].occupancy, "zero");
}

TEST(HosonWriterStream, RefusalsOfBeginAndEnd) {
  TempDir dir;
  const std::string target = (dir / "t.prt").string();
  HosonWriter writer;
  EXPECT_EQ(error_of([&] { writer.begin_stream_write(target, 0, 5); }),
            "HosonWriter::begin_stream_write: invalid device size");
  writer.end_stream_write();  // nothing open: nothing happens
  writer.abort_stream_write();

  writer.begin_stream_write(target, 8, 4);
  EXPECT_EQ(error_of([&] { writer.begin_stream_write(target, 8, 4); }),
            "HosonWriter::begin_stream_write: stream is already open");
  EXPECT_TRUE(writer.stream_open());
  ASSERT_EQ(files_in(dir.path()).size(), 1u);
  EXPECT_EQ(files_in(dir.path())[0].rfind("t.prt.dtf_tmp_", 0), 0u);

  auto maps = ink_maps(8, 2);
  writer.write_dropmaps_strip(maps, 2);
  EXPECT_EQ(error_of([&] { writer.end_stream_write(); }),
            "HosonWriter::end_stream_write: stream finished before all rows were written");
  EXPECT_FALSE(writer.stream_open());
  EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(HosonWriterStream, DestroyingAnOpenStreamRemovesItsTemporaryFile) {
  TempDir dir;
  {
    HosonWriter writer;
    writer.begin_stream_write((dir / "t.prt").string(), 8, 4);
    EXPECT_EQ(files_in(dir.path()).size(), 1u);
  }
  EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(HosonWriterStream, LongTargetNamesGetAShortenedTemporaryName) {
  TempDir dir;
  // 255 bytes is the longest valid name; the temporary suffix must not push
  // the temporary name past it. Two-byte characters must not be split.
  const std::string name = std::string(200, 'a') + std::string(25, '\xC3') + ".prt";
  std::string utf8;
  for (char c : name) {
    utf8 += c;
    if (c == '\xC3') utf8 += '\xA9';  // é
  }
  ASSERT_EQ(utf8.size(), 254u);
  HosonWriter writer;
  writer.begin_stream_write((dir / utf8).string(), 8, 2);
  const auto names = files_in(dir.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_LE(names[0].size(), 255u);
  EXPECT_NE(names[0].find(".dtf_tmp_"), std::string::npos);
  writer.write_dropmaps_strip(ink_maps(8, 2), 0);
  writer.end_stream_write();
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{utf8});
}

TEST(HosonWriterStream, OutOfOrderStripLeavesTargetAndNoTemporaryFile) {
  TempDir dir;
  const std::string target = (dir / "keep.prt").string();
  write_file(target, "previous print");
  HosonWriter writer;
  writer.begin_stream_write(target, 16, 1000);
  EXPECT_EQ(error_of([&] { writer.write_dropmaps_strip(ink_maps(16, 200), 0); }),
            "HosonWriter::write_dropmaps_strip: strips must be written in descending image-row order");
  EXPECT_FALSE(writer.stream_open());
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"keep.prt"});
  EXPECT_EQ(read_file(target), "previous print");
  EXPECT_EQ(error_of([&] { writer.write_dropmaps_strip(ink_maps(16, 200), 800); }),
            "HosonWriter::write_dropmaps_strip: stream is not open");
}

TEST(HosonWriterIo, SpaceShortageIsReportedAsInsufficientSpace) {
  TempDir dir;
  const std::string target = (dir / "full.prt").string();
  write_file(target, "previous print");
  for (int error_number : {ENOSPC, EDQUOT, EIO}) {
    HosonWriter writer;
    testing::LogCapture log;
    // Header words get through; the strip finds the volume full.
    writer.set_file_write_function([error_number](const void* data, std::size_t size, std::FILE* file) -> std::size_t {
      if (size <= 4) return std::fwrite(data, 1, size, file);
      errno = error_number;
      return 0;
    });
    try {
      writer.write_dropmaps(ink_maps(16, 10), target);
      FAIL() << "write succeeded";
    } catch (const HosonWriterInsufficientSpaceError& e) {
      EXPECT_NE(error_number, EIO);
      const std::string text = e.what();
      EXPECT_EQ(text.rfind("HosonWriter I/O failure: operation=write stage=strip row cycles requested_bytes=200 "
                           "written_bytes=0 file_offset=48 ferror=0 errno=" + std::to_string(error_number) + " (",
                           0), 0u)
          << text;
      EXPECT_NE(text.find(" os_error=0 target=" + target + " temp=" + target + ".dtf_tmp_"), std::string::npos);
      EXPECT_NE(text.find(" volume_available="), std::string::npos);
    } catch (const HosonWriterIoError& e) {
      EXPECT_EQ(error_number, EIO) << e.what();
      EXPECT_NE(std::string(e.what()).find("errno=5 (Input/output error)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(log.count("[ERROR] HosonWriter I/O failure: operation=write stage=strip row cycles"), 1u) << log.text();
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"full.prt"});
    EXPECT_EQ(read_file(target), "previous print");
  }
}

TEST(HosonWriterIo, SpacePreflightRefusesBeforeCreatingAFile) {
  TempDir dir;
  HosonWriter writer;
  try {
    // 5 slots x 16384 bytes x 4e9 rows: more than any volume holds.
    writer.begin_stream_write((dir / "huge.prt").string(), 65536, 4000000000u);
    FAIL();
  } catch (const HosonWriterInsufficientSpaceError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("operation=space_preflight stage=complete temporary output requested_bytes=327680000000048 "
                        "written_bytes=0 file_offset=0 ferror=0 errno=0 os_error=0"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" temp=<unknown> volume_available="), std::string::npos) << text;
    // 327680000000048 bytes are 312500000 MiB and a little more.
    EXPECT_NE(text.find(". Not enough disk space: the print file needs 312500001 MiB, "), std::string::npos) << text;
  }
  EXPECT_FALSE(writer.stream_open());
  EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(HosonWriterIo, SpacePreflightSaysNeedAndFreeSpaceInASentence) {
  TempDir dir;
  HosonWriterIoFailure failure;
  failure.operation = "space_preflight";
  failure.stage = "complete temporary output";
  failure.target_path = (dir / "sheet.prt").string();
  failure.requested_bytes = 231 * 1048576ull + 1;
  const std::string text = hoson_writer_io_failure_text(failure);
  // The fields callers read stay first; the sentence follows them.
  const std::size_t fields = text.find(" volume_available=");
  const std::size_t sentence = text.find(". Not enough disk space: the print file needs 232 MiB, ");
  ASSERT_NE(fields, std::string::npos) << text;
  ASSERT_NE(sentence, std::string::npos) << text;
  EXPECT_LT(fields, sentence);
  EXPECT_EQ(text.rfind("HosonWriter I/O failure: operation=space_preflight stage=complete temporary output "
                       "requested_bytes=242221057 written_bytes=0 ",
                       0),
            0u);
  // The free figure is the volume's available bytes in whole MiB, rounded down.
  const std::uint64_t available = std::stoull(text.substr(fields + std::string(" volume_available=").size()));
  const std::string expected_tail =
      " MiB, " + std::to_string(available / 1048576) + " MiB free on " + dir.path().string() + ".";
  EXPECT_EQ(text.substr(text.size() - expected_tail.size()), expected_tail) << text;

  // Other failures keep their text as it was.
  failure.operation = "write";
  EXPECT_EQ(hoson_writer_io_failure_text(failure).find("Not enough disk space"), std::string::npos);
}

TEST(HosonWriterIo, OpenFailureNamesTheSystemError) {
  TempDir dir;
  HosonWriter writer;
  const std::string target = (dir / "missing" / "x.prt").string();
  EXPECT_THROW(
      try { writer.begin_stream_write(target, 8, 2); } catch (const HosonWriterIoError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("operation=open stage=temporary output requested_bytes=0 written_bytes=0 file_offset=-1 "
                            "ferror=0 errno=2 (No such file or directory)"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("target=" + target + " temp=<unknown>"), std::string::npos) << text;
        throw;
      },
      HosonWriterIoError);
  EXPECT_FALSE(writer.stream_open());
}

TEST(HosonWriterIo, FailedReplaceRemovesTheTemporaryFile) {
  TempDir dir;
  const std::filesystem::path target = dir / "folder.prt";
  std::filesystem::create_directory(target);
  write_file(target / "inside", "x");  // a non-empty folder cannot be renamed over
  HosonWriter writer;
  testing::LogCapture log;
  const std::string error = error_of([&] { writer.write_dropmaps(ink_maps(8, 2), target.string()); });
  EXPECT_EQ(error.rfind("HosonWriter::end_stream_write: atomic replace failed: " + target.string() + ": ", 0), 0u)
      << error;
  EXPECT_FALSE(log.has("[ERROR]")) << log.text();
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"folder.prt"});
  EXPECT_FALSE(writer.stream_open());
}

// The print file is flushed before it takes its name: an interrupted flush is
// repeated, a failed one ends the stream and leaves no file behind.
TEST(HosonWriterIo, FailedCommitFlushLeavesNoFile) {
  TempDir dir;
  const std::string target = (dir / "sheet.prt").string();
  platform::ScopedFileSyscalls sys;
  int flushes = 0;
  sys->fsync = [&](int) {
    ++flushes;
    return testing::fail_with(flushes == 1 ? EINTR : EIO);
  };
  HosonWriter writer;
  testing::LogCapture log;
  const std::string error = error_of([&] { writer.write_dropmaps(ink_maps(8, 2), target); });
  EXPECT_NE(error.find("operation=commit stage=final output "), std::string::npos) << error;
  EXPECT_NE(error.find(" errno=5 (Input/output error) "), std::string::npos) << error;
  EXPECT_EQ(flushes, 2);
  EXPECT_TRUE(files_in(dir.path()).empty());
  EXPECT_FALSE(writer.stream_open());
}

TEST(HosonWriterIo, FailureTextWithoutPathsHasNoVolumePart) {
  HosonWriterIoFailure failure;
  EXPECT_EQ(hoson_writer_io_failure_text(failure),
            "HosonWriter I/O failure: operation=unknown stage=unknown requested_bytes=0 written_bytes=0 "
            "file_offset=-1 ferror=0 errno=0 os_error=0 target=<unknown> temp=<unknown>");
  EXPECT_TRUE(hoson_writer_io_failure_is_insufficient_space("write", ENOSPC, 0));
  EXPECT_TRUE(hoson_writer_io_failure_is_insufficient_space("write", EDQUOT, 0));
  EXPECT_TRUE(hoson_writer_io_failure_is_insufficient_space("open", 0, 112));
  EXPECT_TRUE(hoson_writer_io_failure_is_insufficient_space("close", 0, 39));
  EXPECT_TRUE(hoson_writer_io_failure_is_insufficient_space("space_preflight", 0, 0));
  EXPECT_FALSE(hoson_writer_io_failure_is_insufficient_space("write", EIO, 0));
}

TEST(HosonWriterIo, ValidationCatchesASilentlyShortFile) {
  TempDir dir;
  const std::string target = (dir / "v.prt").string();
  HosonWriter writer;
  // A write call that claims success but drops the strip: only the
  // read-back after closing can notice.
  writer.set_file_write_function([](const void* data, std::size_t size, std::FILE* file) -> std::size_t {
    return size <= 4 ? std::fwrite(data, 1, size, file) : size;
  });
  const std::string error = error_of([&] { writer.write_dropmaps(ink_maps(16, 10), target); });
  EXPECT_EQ(error.rfind("HosonWriter::validate_print_file temporary output: header/body size mismatch, expected body "
                        "200 bytes, actual body 0 bytes: " + target + ".dtf_tmp_",
                        0),
            0u)
      << error;
  EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(HosonWriterIo, ValidationMessages) {
  TempDir dir;
  const std::string path = (dir / "f.prt").string();
  write_file(path, testing::print_file_bytes(testing::standard_header(16, 2, 4, 5), std::string(40, '\0')));
  HosonWriter::validate_print_file(path, {16, 2, 4, 20, 5}, "");
  EXPECT_EQ(error_of([&] { HosonWriter::validate_print_file(path, {15, 2, 4, 20, 5}, "x"); }),
            "HosonWriter::validate_print_file x: header fields do not match writer state: " + path);
  EXPECT_EQ(error_of([&] { HosonWriter::validate_print_file(path, {16, 3, 4, 20, 5}, ""); }),
            "HosonWriter::validate_print_file: header/body size mismatch, expected body 60 bytes, actual body 40 "
            "bytes: " + path);
  write_file(path, "tiny");
  EXPECT_EQ(error_of([&] { HosonWriter::validate_print_file(path, {16, 2, 4, 20, 5}, ""); }),
            "HosonWriter::validate_print_file: file is smaller than 48-byte header: " + path);
}

TEST(HosonWriterIo, RefusedHeadLeavesNoFile) {
  TempDir dir;
  for (DeviceSpec d : {device(DeviceBoard::Senyang, PrintHead::Q3900), device(DeviceBoard::WellPrintM1630, PrintHead::Q1900)}) {
    HosonWriter writer;
    writer.set_device(d);
    const std::string message = error_of([&] { writer.write_dropmaps(ink_maps(8, 2), (dir / "x.prt").string()); });
    EXPECT_NE(message.find("writer profile requires an QX300 print head"), std::string::npos) << message;
    EXPECT_NE(error_of([&] { writer.begin_stream_write((dir / "x.prt").string(), 8, 2); }), "");
  }
  EXPECT_TRUE(files_in(dir.path()).empty());
}

}  // namespace
}  // namespace dtf

#include "rip/board_file/writer_profile.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "testing/rip/print_file_test_support.h"

#include "rip/board_file/hoson_writer.h"

namespace dtf {
namespace {

using testing::error_of;
constexpr auto device = testing::board_device;
using A = OutputChannelAssignment;

TEST(WriterProfile, StrideAlignmentPerBoard) {
  // 1001 pixels pack into 251 bytes; 1024 pixels into 256 (no padding at 4).
  struct Case {
    DeviceSpec device;
    std::uint64_t slots;
    std::uint32_t stride_1001, stride_1024, stride_1;
  };
  const Case cases[] = {
      {device(DeviceBoard::Hoson, PrintHead::Q3900), 5, 252, 256, 4},
      {device(DeviceBoard::Hoson, PrintHead::Q1900), 5, 252, 256, 4},
      {device(DeviceBoard::Hoson, PrintHead::QX300), 7, 256, 256, 8},
      {device(DeviceBoard::Senyang, PrintHead::QX300), 8, 256, 256, 8},
      {device(DeviceBoard::WellPrintM1630, PrintHead::QX300), 5, 256, 256, 8},
      {device(DeviceBoard::BYHX, PrintHead::Q3900), 5, 251, 256, 1},
      {device(DeviceBoard::BYHX, PrintHead::Q3900), 10, 252, 256, 4},
  };
  const PrintMode mode{"m", "m", 720, 1800, 6, 2};
  for (const Case& c : cases) {
    const WriterProfile p = resolve_writer_profile(c.device, mode, c.slots);
    EXPECT_EQ(p.slot_count, c.slots);
    EXPECT_EQ(print_file_stride(1001, p.stride_alignment), c.stride_1001);
    EXPECT_EQ(print_file_stride(1024, p.stride_alignment), c.stride_1024);
    EXPECT_EQ(print_file_stride(1, p.stride_alignment), c.stride_1);
  }
}

TEST(WriterProfile, RefusalsAndOverflows) {
  const PrintMode mode{"m", "m", 720, 1800, 6, 2};
  EXPECT_EQ(error_of([&] { resolve_writer_profile(device(DeviceBoard::Senyang, PrintHead::Q3900), mode, 0); }),
            "Senyang writer profile requires an QX300 print head");
  EXPECT_EQ(error_of([&] { resolve_writer_profile(device(DeviceBoard::WellPrintM1630, PrintHead::Q1900), mode, 0); }),
            "WellPrint / Lancelot M1630 writer profile requires an QX300 print head");
  EXPECT_EQ(error_of([&] { resolve_writer_profile(device(DeviceBoard::WellPrintM1630, PrintHead::QX300), mode, 6); }),
            "WellPrint / Lancelot M1630 writer requires exactly 5 physical slots");
  EXPECT_EQ(error_of([&] { resolve_writer_profile(device(DeviceBoard::BYHX, PrintHead::Q3900), mode, 7); }),
            "BYHX writer requires an exact 5-slot standard or 10-slot extended physical map");
  EXPECT_THROW(resolve_writer_profile(device(DeviceBoard::Hoson, PrintHead::Q3900), mode, 1ull << 32),
               std::overflow_error);
  EXPECT_EQ(error_of([] { print_file_cycle_len(1u << 30, 4); }), "HosonWriter stride cycle_len overflow");
  EXPECT_EQ(print_file_cycle_len((1u << 30) - 1, 4), 4294967292u);
}

TEST(WriterProfile, PhysicalSlotCountFollowsTheChannelMap) {
  const auto q3900 = device(DeviceBoard::Hoson, PrintHead::Q3900);
  EXPECT_EQ(writer_requested_slot_count(q3900, {A::K, A::C, A::M, A::Y, A::Off, A::Off, A::Off}), 5u);
  EXPECT_EQ(writer_requested_slot_count(q3900, {A::K, A::C, A::M, A::Y, A::W, A::Off, A::Off, A::Off, A::Spot1}), 9u);
  EXPECT_EQ(writer_requested_slot_count(device(DeviceBoard::Hoson, PrintHead::QX300), {}), 7u);
  EXPECT_EQ(writer_requested_slot_count(device(DeviceBoard::Senyang, PrintHead::QX300), {A::K, A::C}), 8u);
  EXPECT_EQ(writer_requested_slot_count(device(DeviceBoard::WellPrintM1630, PrintHead::QX300), {}), 5u);

  const auto byhx = device(DeviceBoard::BYHX, PrintHead::Q3900);
  const std::vector<A> ten = {A::Y, A::M, A::C, A::K, A::Spot1, A::Spot2, A::Off, A::Off, A::Off, A::Off};
  EXPECT_EQ(writer_requested_slot_count(byhx, ten), 10u);
  EXPECT_EQ(writer_requested_slot_count(byhx, {A::Y, A::M, A::C, A::K, A::W}), 5u);
  EXPECT_EQ(writer_requested_slot_count(byhx, {A::Y, A::M, A::C, A::K, A::W, A::Off, A::Spot1}), 7u);

  HosonWriter writer;
  writer.set_device(byhx);
  writer.channel_map = {A::Y, A::M, A::C, A::K, A::W, A::Off, A::Spot1};
  writer.explicit_slot_map = true;
  EXPECT_EQ(error_of([&] { writer.calc_params(10, 10, 300); }),
            "BYHX writer requires an exact 5-slot standard or 10-slot extended physical map");
  writer.channel_map = ten;
  const HosonWriter::PrtParams p = writer.calc_params(10, 10, 720);
  EXPECT_EQ(p.slots, 10u);
  EXPECT_EQ(p.stride, 4u);

  HosonWriter wellprint;
  wellprint.set_device(device(DeviceBoard::WellPrintM1630, PrintHead::QX300));
  wellprint.channel_map = {A::K, A::C, A::M, A::Y, A::W, A::Spot1};
  wellprint.explicit_slot_map = true;
  EXPECT_EQ(error_of([&] { wellprint.calc_params(10, 10, 300); }),
            "WellPrint / Lancelot M1630 writer requires exactly 5 physical slots");
}

TEST(WriterProfile, WhiteComesFromTheSixthMapWhenTheFifthIsEmpty) {
  auto maps = [](std::initializer_list<bool> filled) {
    std::vector<DropMap> out;
    for (bool f : filled) {
      DropMap m{f ? 2u : 0u, 1, {}};
      m.allocate();
      out.push_back(std::move(m));
    }
    return out;
  };
  EXPECT_EQ(resolve_dropmap_index(A::W, maps({true, true, true, true, false, true})), 5);
  EXPECT_EQ(resolve_dropmap_index(A::W, maps({true, true, true, true, true, true})), 4);
  EXPECT_EQ(resolve_dropmap_index(A::W, maps({true, true, true, true, false})), 4);
  EXPECT_EQ(resolve_dropmap_index(A::K, maps({true, true, true, true})), 3);
  EXPECT_EQ(resolve_dropmap_index(A::Spot1, maps({true, true, true, true, true})), -1);
  EXPECT_EQ(resolve_dropmap_index(A::Off, maps({true, true, true, true, true})), -1);
}

TEST(HosonWriterParams, DeviceSizeFromSourceSize) {
  HosonWriter writer;
  writer.set_mode(PrintMode{"720x1800_6pass", "", 720, 1800, 6, 2});
  const HosonWriter::PrtParams p = writer.calc_params(1000, 500, 300.0f);
  EXPECT_EQ(p.width, 2400u);
  EXPECT_EQ(p.height, 3000u);
  EXPECT_EQ(p.stride, 600u);
  EXPECT_EQ(p.cycle_len, 3000u);
  EXPECT_EQ(p.slots, 5u);
  // 1 x 720 / 480 = 1.5 rounds away from zero.
  EXPECT_EQ(writer.calc_params(1, 1, 480.0f).width, 2u);
  for (float dpi : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(error_of([&] { writer.calc_params(10, 10, dpi); }), "HosonWriter: source DPI must be finite and > 0");
  }
  writer.set_device(device(DeviceBoard::Senyang, PrintHead::Q3900));
  EXPECT_EQ(error_of([&] { writer.calc_params(10, 10, 300); }), "Senyang writer profile requires an QX300 print head");
}

TEST(HosonWriterParams, DeviceChangeKeepsModeAndMapConsistent) {
  HosonWriter writer;
  writer.set_device(device(DeviceBoard::Hoson, PrintHead::QX300));
  EXPECT_EQ(writer.channel_map, (std::vector<A>{A::K, A::C, A::M, A::Y, A::W, A::Off, A::Off}));
  EXPECT_EQ(writer.mode().x_dpi, 720u);
  EXPECT_EQ(writer.mode().y_dpi, 720u);

  writer.channel_map = {A::C, A::M};
  writer.explicit_slot_map = true;
  writer.set_device(device(DeviceBoard::Senyang, PrintHead::QX300));
  EXPECT_EQ(writer.channel_map, (std::vector<A>{A::C, A::M, A::M, A::Y, A::Off, A::Off, A::W, A::W}));

  writer.set_device(device(DeviceBoard::WellPrintM1630, PrintHead::QX300));
  EXPECT_EQ(error_of([&] { writer.set_mode(PrintMode{"720x1800_6pass", "", 720, 1800, 6, 2}); }),
            "WellPrint / Lancelot M1630 writer received an unproven print mode");
}

}  // namespace
}  // namespace dtf

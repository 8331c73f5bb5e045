// Which physical slot of a ripped print file carries which ink. A strip of
// flat cyan, magenta, yellow, black and white patches goes through the whole
// sheet pipeline for every board and head layout the writer supports, and
// the file is decoded again here, independently of the writer: a colour
// slot must print its own ink's patch and no other, a white slot the white
// patch and the underbase of the others, and a slot without an ink nothing.

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "imaging/formats/png/png_io.h"
#include "imaging/sources/image_meta_probe.h"
#include "rip/driver/sheet_pipeline.h"
#include "settings/job/output_channels.h"
#include "testing/rip/sheet_rip_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using A = OutputChannelAssignment;
using Map = std::vector<A>;
using testing::ScopedEnv;
using testing::TempDir;

// The patches from left to right, as 8-bit RGB: with colour management off
// each converts to one full ink (white to none), and white is generated
// under every opaque pixel.
constexpr std::array<A, 5> kPatchInks = {A::C, A::M, A::Y, A::K, A::W};
constexpr std::uint8_t kPatchRgb[5][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}, {255, 255, 255}};
constexpr std::uint32_t kPatchPx = 48;  // source pixels at 300 dpi
constexpr std::uint32_t kGapPx = 24;
constexpr std::uint32_t kStripWidthPx = 5 * kPatchPx + 4 * kGapPx;
constexpr float kStripWidthIn = kStripWidthPx / 300.0f;
constexpr float kStripHeightIn = kPatchPx / 300.0f;

void write_patch_strip(const std::string& path) {
  std::vector<std::uint8_t> rgba(std::size_t{kStripWidthPx} * kPatchPx * 4, 0);
  for (std::uint32_t y = 0; y < kPatchPx; ++y) {
    for (std::uint32_t p = 0; p < 5; ++p) {
      for (std::uint32_t x = p * (kPatchPx + kGapPx); x < p * (kPatchPx + kGapPx) + kPatchPx; ++x) {
        std::uint8_t* px = rgba.data() + (std::size_t{y} * kStripWidthPx + x) * 4;
        px[0] = kPatchRgb[p][0];
        px[1] = kPatchRgb[p][1];
        px[2] = kPatchRgb[p][2];
        px[3] = 255;
      }
    }
  }
  if (!write_png_wic(path, kStripWidthPx, kPatchPx, 300.0f, rgba)) throw std::runtime_error("cannot write " + path);
}

struct SlotLayout {
  const char* name;
  DeviceBoard board;
  PrintHead head;
  Map map;  // the job's channel map, slot by slot
  std::uint32_t slots;  // physical slots of a row cycle in the file
};

const SlotLayout kHosonQ3900{"HosonQ3900", DeviceBoard::Hoson, PrintHead::Q3900, {A::K, A::C, A::M, A::Y, A::W, A::Off}, 5};
const SlotLayout kSenyang{"SenyangQX300", DeviceBoard::Senyang, PrintHead::QX300,
                          {A::K, A::C, A::M, A::Y, A::Off, A::Off, A::W, A::W}, 8};
const SlotLayout kByhxTenSlots{"ByhxQ3900TenSlots", DeviceBoard::BYHX, PrintHead::Q3900,
                               {A::Y, A::M, A::C, A::K, A::Spot1, A::Spot2, A::Spot3, A::Spot4, A::W, A::W}, 10};

const SlotLayout kLayouts[] = {
    kHosonQ3900,
    // The operator's own order, and a second white head past the defaults.
    {"HosonQ3900OperatorOrder", DeviceBoard::Hoson, PrintHead::Q3900, {A::Y, A::K, A::W, A::C, A::M}, 5},
    {"HosonQ3900WhiteInNinthSlot", DeviceBoard::Hoson, PrintHead::Q3900,
     {A::K, A::C, A::M, A::Y, A::W, A::Off, A::Off, A::Off, A::W}, 9},
    {"HosonQ1900", DeviceBoard::Hoson, PrintHead::Q1900, {A::K, A::C, A::M, A::Y, A::W, A::Off}, 5},
    {"HosonQX300", DeviceBoard::Hoson, PrintHead::QX300, {A::K, A::C, A::M, A::Y, A::W, A::Off, A::Off}, 7},
    kSenyang,
    {"WellPrintQX300", DeviceBoard::WellPrintM1630, PrintHead::QX300, {A::K, A::C, A::M, A::Y, A::W}, 5},
    {"ByhxQ3900FiveSlots", DeviceBoard::BYHX, PrintHead::Q3900, {A::Y, A::M, A::C, A::K, A::W}, 5},
    kByhxTenSlots,
    {"ByhxQX300", DeviceBoard::BYHX, PrintHead::QX300, {A::Y, A::M, A::C, A::K, A::W}, 5},
};

// The roads a sheet can take from composition to the writer.
enum class Road { streaming, full_buffer, print_locked, print_locked_reuse, single_file };

const char* road_name(Road road) {
  switch (road) {
    case Road::streaming: return "Streaming";
    case Road::full_buffer: return "FullBuffer";
    case Road::print_locked: return "PrintLocked";
    case Road::print_locked_reuse: return "PrintLockedReuse";
    case Road::single_file: return "SingleFile";
  }
  return "";
}

struct SlotCase {
  SlotLayout layout;
  Road road;
};

std::string case_name(const SlotCase& c) { return std::string(c.layout.name) + "_" + road_name(c.road); }
void PrintTo(const SlotCase& c, std::ostream* os) { *os << case_name(c); }

std::vector<SlotCase> slot_cases() {
  std::vector<SlotCase> cases;
  for (const SlotLayout& layout : kLayouts) cases.push_back({layout, Road::streaming});
  for (const Road road : {Road::full_buffer, Road::print_locked, Road::print_locked_reuse, Road::single_file}) {
    for (const SlotLayout& layout : {kHosonQ3900, kSenyang, kByhxTenSlots}) cases.push_back({layout, road});
  }
  return cases;
}

// The supported mode with the fewest device pixels, to keep the files small.
PrintMode smallest_mode(const DeviceSpec& device) {
  const std::vector<PrintMode>& modes = supported_print_modes(device);
  const auto area = [](const PrintMode& m) { return std::uint64_t{m.x_dpi} * m.y_dpi; };
  return *std::min_element(modes.begin(), modes.end(),
                           [&](const PrintMode& a, const PrintMode& b) { return area(a) < area(b); });
}

// Column or row runs [begin, end) where any slot prints.
std::vector<std::pair<std::uint32_t, std::uint32_t>> inked_runs(const testing::DecodedPrintFile& file, bool columns) {
  const std::uint32_t n = columns ? file.header.width : file.header.height;
  std::vector<bool> inked(n, false);
  for (const DropMap& slot : file.slots) {
    for (std::uint32_t y = 0; y < slot.height; ++y) {
      const std::uint8_t* row = slot.row(y);
      for (std::uint32_t x = 0; x < slot.width; ++x) {
        if (row[x] != 0) inked[columns ? x : y] = true;
      }
    }
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!inked[i]) continue;
    const std::uint32_t begin = i;
    while (i < n && inked[i]) ++i;
    runs.emplace_back(begin, i);
  }
  return runs;
}

// For each slot, the patches whose middle (half the patch each way, clear
// of edges, choke and screening fringes) it prints, e.g. "C" or "C M Y K W";
// a middle that is neither empty nor mostly printed reads "?".
std::vector<std::string> slot_patches(const testing::DecodedPrintFile& file,
                                      std::pair<std::uint32_t, std::uint32_t> rows,
                                      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& patches) {
  std::vector<std::string> result;
  for (const DropMap& slot : file.slots) {
    std::string text;
    for (std::size_t p = 0; p < patches.size(); ++p) {
      const auto [x0, x1] = patches[p];
      const auto [y0, y1] = rows;
      std::uint64_t printed = 0;
      std::uint64_t total = 0;
      for (std::uint32_t y = y0 + (y1 - y0) / 4; y < y1 - (y1 - y0) / 4; ++y) {
        for (std::uint32_t x = x0 + (x1 - x0) / 4; x < x1 - (x1 - x0) / 4; ++x) {
          printed += slot.row(y)[x] != 0;
          ++total;
        }
      }
      if (printed == 0) continue;
      if (!text.empty()) text += " ";
      text += printed * 2 > total ? output_channel_assignment_to_string(kPatchInks[p]) : "?";
    }
    result.push_back(text);
  }
  return result;
}

class SheetInkSlots : public ::testing::TestWithParam<SlotCase> {
 protected:
  void SetUp() override {
    ImageMetaProbe::clear_cache();
    strip_ = (art_.path() / "patches.png").string();
    write_patch_strip(strip_);
  }

  // Rips the patch strip for the case's layout along the case's road and
  // returns the print file; checks that the road was the one meant.
  std::string rip(const SlotCase& c) {
    JobSettings job = testing::fast_job();
    job.device = DeviceSpec{c.layout.board, c.layout.head, PrinterBackend::Board};
    job.print_mode = smallest_mode(job.device);
    job.output_channel_map = c.layout.map;
    RipSettings settings = testing::quiet_settings();
    bool reuse = false;
    Sheet sheet;
    sheet.items.push_back(testing::placed(strip_, 0.0f, 0.0f, kStripWidthIn, kStripHeightIn));
    sheet.used_length = kStripHeightIn;
    switch (c.road) {
      case Road::full_buffer:
        // An explicit resolution below the 300 dpi source grid.
        job.print_mode.id.clear();
        job.print_mode.y_dpi = 200;
        break;
      case Road::print_locked:
        job.screening_phase_policy = ScreeningPhasePolicy::PrintLocked;
        break;
      case Road::print_locked_reuse:
        reuse = true;  // the second copy halves the screening work
        sheet.items.push_back(testing::placed(strip_, 0.0f, 0.3f, kStripWidthIn, kStripHeightIn));
        sheet.used_length = 0.3f + kStripHeightIn;
        break;
      default:
        break;
    }

    const std::string target = (out_.path() / (std::string(c.layout.name) + ".prt")).string();
    const std::string jsonl = (out_.path() / "profile.jsonl").string();
    std::vector<std::string> messages;
    PipelineCallbacks callbacks;
    callbacks.progress = [&](const ProgressInfo& p) { messages.push_back(p.message); };
    std::string output;
    {
      ScopedEnv profile("KELMORIN_PROFILE", "on");
      ScopedEnv lines("KELMORIN_PROFILE_JSONL", jsonl.c_str());
      if (c.road == Road::single_file) {
        output = run_single_file_pipeline(strip_, target, settings, IccSettings{}, kStripWidthIn, 0.0f, callbacks,
                                          &job, kStripWidthIn + 0.1f, std::nullopt);
      } else {
        const std::vector<std::string> outputs = run_sheet_pipeline(
            {sheet}, target, settings, IccSettings{}, callbacks, &job, kStripWidthIn + 0.1f, "", reuse);
        output = outputs.at(0);
      }
    }
    const auto said = [&](const std::string& start) {
      return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(start, 0) == 0; });
    };
    const nlohmann::json record = nlohmann::json::parse(testing::read_file(jsonl));
    switch (c.road) {
      case Road::streaming:
      case Road::single_file:
        EXPECT_TRUE(said("Streaming strip"));
        break;
      case Road::full_buffer:
        EXPECT_TRUE(said("Compositing strip"));
        break;
      case Road::print_locked:
        EXPECT_EQ(record["rip_pipeline"], "PrintLockedReferenceNoReuse");
        break;
      case Road::print_locked_reuse:
        EXPECT_EQ(record["rip_pipeline"], "PrintLockedHybridReuse");
        break;
    }
    return output;
  }

  TempDir art_;
  TempDir out_;
  std::string strip_;
};

TEST_P(SheetInkSlots, EachInkPrintsFromItsOwnSlot) {
  const SlotCase& c = GetParam();
  const testing::DecodedPrintFile file = testing::decode_print_file(rip(c));
  ASSERT_EQ(file.header.channels, c.layout.slots);

  const auto patches = inked_runs(file, true);
  ASSERT_EQ(patches.size(), 5u);
  const auto rows = inked_runs(file, false);
  ASSERT_EQ(rows.size(), c.road == Road::print_locked_reuse ? 2u : 1u);

  // The slot's ink as the job's map names it; slots past the map are free.
  const Map map = normalize_output_channel_map(DeviceSpec{c.layout.board, c.layout.head, PrinterBackend::Board},
                                               c.layout.map);
  for (const auto& band : rows) {
    const std::vector<std::string> printed = slot_patches(file, band, patches);
    for (std::uint32_t s = 0; s < file.header.channels; ++s) {
      const A ink = s < map.size() ? map[s] : A::Off;
      const std::string label = "slot " + std::to_string(s) + " (" + output_channel_assignment_to_string(ink) + ")";
      if (ink == A::W) {
        // White lies under every opaque patch; the white patch has nothing else.
        EXPECT_EQ(printed[s], "C M Y K W") << label;
      } else if (ink == A::C || ink == A::M || ink == A::Y || ink == A::K) {
        EXPECT_EQ(printed[s], output_channel_assignment_to_string(ink)) << label;
      } else {
        EXPECT_EQ(printed[s], "") << label;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SheetInkSlots, ::testing::ValuesIn(slot_cases()),
                         [](const ::testing::TestParamInfo<SlotCase>& info) { return case_name(info.param); });

}  // namespace
}  // namespace dtf

// The job controls: which one the instance makes, how bands move through
// them (skips to a band's first line, flushes when bands do not continue
// each other, 16-bit input reduced with a dither that does not depend on
// how a page is cut into bands, subsampled bands for the ink estimate), the
// clips they keep, their end of job, and the swap between normal and
// stacked screening that keeps the writer. The bands run through a plug-in
// instance whose writer is replaced by one that records what it is given.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/instance/corvo_handle.h"
#include "sdk/head_driver/interface/tvhd_api.h"
#include "sdk/head_driver/job_control/job_control_family.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/tests/plugin_test_support.h"

namespace {

using plugin_test::PluginFolder;
using plugin_test::Spool;

struct Output {
  int32_t v_pos = 0;
  int32_t lines = 0;
  int32_t last = 0;
  std::array<std::vector<uint8_t>, 4> inks;  // screened lines of the first four inks
};

struct Record {
  std::vector<std::string> events;
  std::vector<Output> outputs;
  int32_t end_job = 0;
  int32_t held = 0;  // what the writer says it still holds at a flush
};

// A writer that does nothing but record the bands, skips and areas it gets.
class RecordingWriter : public CPrintData {
 public:
  explicit RecordingWriter(Record* record) : m_record(record) {}
  int32_t CreateInstance(int32_t, void*, void*) override { return 0; }
  int32_t StartJob() override { return 0; }
  int32_t StartPage(CCorvoStructCTRL*, int32_t, const int32_t*, const int8_t*, void*, int32_t) override {
    return 0;
  }
  int32_t EndPage(int32_t, int32_t) override { return 0; }
  int32_t EndJob() override { return m_record->end_job; }
  int32_t DeleteInstance() override { return 0; }
  int32_t SkipVPos(int32_t from, int32_t to) override {
    m_record->events.push_back("skip " + std::to_string(from) + " " + std::to_string(to));
    return 0;
  }
  int32_t GetRemaindMlhtData() override { return m_record->held; }
  void SetBandOutArea(const tagTVHD_AREA_INFO* areas) override {
    const tagTVHD_RECT& b = areas[0].band_rect;
    const tagTVHD_RECT& c = areas[0].clip_rect;
    m_record->events.push_back("area " + std::to_string(b.left) + " " + std::to_string(b.top) + " " +
                               std::to_string(b.right) + " " + std::to_string(b.bottom) + " clip " +
                               std::to_string(c.left) + " " + std::to_string(c.top) + " " + std::to_string(c.right) +
                               " " + std::to_string(c.bottom));
  }
  using CPrintData::CreatePrintData;
  int32_t CreatePrintData(CHTOutputSet& set, int32_t, const int32_t*, int32_t last) override {
    Output out;
    out.v_pos = set.vPos;
    out.lines = set.line_count;
    out.last = last;
    if (set.line_count > 0 && !set.layers.empty() && !set.layers[0].handle_outputs.empty()) {
      const HT_DO_OUTPUT_ST& h = set.layers[0].handle_outputs[0];
      const int32_t width = h.inkNum > 0 ? h.outputLineSize / h.inkNum : 0;
      for (int32_t k = 0; k < h.inkNum && k < 4; ++k) {
        for (int32_t y = 0; y < h.outputLineNum; ++y) {
          const uint8_t* row = h.outputData + static_cast<int64_t>(k) * h.inkOffset + static_cast<int64_t>(y) * width;
          out.inks[static_cast<size_t>(k)].insert(out.inks[static_cast<size_t>(k)].end(), row, row + width);
        }
      }
    }
    m_record->events.push_back("out " + std::to_string(out.v_pos) + " " + std::to_string(out.lines) + " " +
                               std::to_string(last));
    m_record->outputs.push_back(std::move(out));
    return 0;
  }

 private:
  Record* m_record;
};

// A page of one CMYK image, `width` × `height` pixels; 16-bit samples when
// `wide`.
struct TallPage : plugin_test::Page {
  TallPage(int width, int height, bool wide = false) {
    image.image_size_x = width;
    image.image_size_y = height;
    if (wide) {
      image.data_type = -2;
      image.bytes_for_next_pixel = 2;
    }
  }
};

// A band of four planes of 16-bit samples, each plane one value; lines
// [top, bottom) of a page 64 pixels wide.
struct WideBand {
  WideBand(int top, int bottom, std::array<uint16_t, 4> values) {
    for (size_t k = 0; k < 4; ++k) {
      planes[k].assign(64 * static_cast<size_t>(bottom - top), values[k]);
      pointers[k] = reinterpret_cast<unsigned char*>(planes[k].data());
    }
    area.band_rect = {0, top, 64, bottom};
    area.clip_rect = {-1, -1, -1, -1};
    bitmap.pp_bits = pointers;
    bitmap.bytes_for_next_line = 128;
    bitmap.area_info_index = 0;
  }
  tagTVHD_AREA_INFO area{};
  tagTVHD_BANDBMP_INFO_2 bitmap{};
  std::array<std::vector<uint16_t>, 4> planes;
  unsigned char* pointers[4] = {};
};

class JobFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tvhd_api::CreateInstance2(TvhdSeries::RU54, &handle_, folder_.ini(), 0,
                                        reinterpret_cast<void*>(&Spool::Data), &spool_),
              0);
    original_ = Job()->TakePrintData();
    Job()->SetPrintData(std::make_unique<RecordingWriter>(&record_));
  }
  // The set-aside writer reads the instance's parameters: it goes first.
  void TearDown() override {
    if (original_) original_->DeleteInstance();
    original_.reset();
    if (handle_ != nullptr) tvhd_api::DeleteInstance(handle_);
  }
  CCorvoHandle* Instance() { return static_cast<CCorvoHandle*>(handle_); }
  IJobControl* Job() { return Instance()->JobControl(); }
  int StartPage(plugin_test::Page& page) {
    return tvhd_api::StartPage(handle_, &page.base, 1, &page.image, 1, &page.convert);
  }
  int Out(tagTVHD_AREA_INFO& area, tagTVHD_BANDBMP_INFO_2& bitmap) {
    return tvhd_api::BandOut2(handle_, 1, &area, 1, &bitmap, 0);
  }
  int Out(plugin_test::Band& band) { return Out(band.area, band.bitmap); }
  int Out(WideBand& band) { return Out(band.area, band.bitmap); }
  void PrvSet(int32_t id, int32_t value) { ASSERT_EQ(tvhd_api::PrvSetValue(handle_, id, &value, 1), 0) << id; }
  std::vector<std::string> Events() {
    std::vector<std::string> events;
    events.swap(record_.events);
    return events;
  }

  PluginFolder folder_;
  Spool spool_;
  void* handle_ = nullptr;
  Record record_;
  std::unique_ptr<CPrintData> original_;
};

TEST_F(JobFlow, FirstBandBelowThePageTopSkipsToIt) {
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  TallPage page(64, 256);
  ASSERT_EQ(StartPage(page), 0);
  plugin_test::Band band(40, 72);
  ASSERT_EQ(Out(band), 0);
  EXPECT_EQ(Events(), (std::vector<std::string>{"skip 0 40", "area 0 40 64 72 clip 0 40 64 72", "out 40 32 0"}));
}

TEST_F(JobFlow, BandsThatContinueEachOtherSkipNothing) {
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  TallPage page(64, 256);
  ASSERT_EQ(StartPage(page), 0);
  plugin_test::Band first(0, 32);
  plugin_test::Band second(32, 64);
  ASSERT_EQ(Out(first), 0);
  ASSERT_EQ(Out(second), 0);
  EXPECT_EQ(Events(), (std::vector<std::string>{"area 0 0 64 32 clip 0 0 64 32", "out 0 32 0",
                                                "area 0 32 64 64 clip 0 32 64 64", "out 32 32 0"}));
  EXPECT_EQ(static_cast<CJobControl*>(Job())->GetVerticalPosition(), 64);
}

TEST_F(JobFlow, GapFlushesWhatIsHeldThenSkips) {
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  TallPage page(64, 256);
  ASSERT_EQ(StartPage(page), 0);
  plugin_test::Band first(0, 32);
  plugin_test::Band later(200, 232);
  ASSERT_EQ(Out(first), 0);
  record_.held = 1;
  ASSERT_EQ(Out(later), 0);
  EXPECT_EQ(Events(), (std::vector<std::string>{"area 0 0 64 32 clip 0 0 64 32", "out 0 32 0", "out 32 0 1",
                                                "skip 32 200", "area 0 200 64 232 clip 0 200 64 232",
                                                "out 200 32 0"}));
  // A band that goes back up flushes too, and skips nothing.
  plugin_test::Band back(100, 132);
  ASSERT_EQ(Out(back), 0);
  EXPECT_EQ(Events(), (std::vector<std::string>{"out 232 0 1", "area 0 100 64 132 clip 0 100 64 132", "out 100 32 0"}));
  // The page end flushes what the writer holds, after the last band.
  ASSERT_EQ(tvhd_api::EndPage(handle_, 1), 0);
  EXPECT_EQ(Events(), (std::vector<std::string>{"out 132 0 1"}));
}

TEST_F(JobFlow, SixteenBitSamplesAreReducedWithAPageDither) {
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  // Full scale, zero, and a mid value the dither splits about evenly.
  const std::array<uint16_t, 4> values{0xFFFF, 0x0000, 0x8000, 0x8000};
  const auto run_page = [&](const std::vector<std::array<int, 2>>& bands) {
    record_.outputs.clear();
    TallPage page(64, 32, true);
    EXPECT_EQ(StartPage(page), 0);
    for (const auto& b : bands) {
      WideBand band(b[0], b[1], values);
      EXPECT_EQ(Out(band), 0);
    }
    EXPECT_EQ(tvhd_api::EndPage(handle_, 1), 0);
    std::array<std::vector<uint8_t>, 4> inks;
    for (const Output& o : record_.outputs) {
      for (size_t k = 0; k < 4; ++k) inks[k].insert(inks[k].end(), o.inks[k].begin(), o.inks[k].end());
    }
    return inks;
  };
  const auto whole = run_page({{0, 32}});
  ASSERT_EQ(whole[0].size(), 64u * 32u);
  EXPECT_EQ(whole[0], std::vector<uint8_t>(64 * 32, 1));
  EXPECT_EQ(whole[1], std::vector<uint8_t>(64 * 32, 0));
  size_t ones = 0;
  for (uint8_t v : whole[2]) ones += v;
  EXPECT_GT(ones, 64u * 32u / 4);
  EXPECT_LT(ones, 64u * 32u * 3 / 4);
  // The same page again, and cut into uneven bands: the same dots.
  EXPECT_EQ(run_page({{0, 32}})[2], whole[2]);
  EXPECT_EQ(run_page({{0, 5}, {5, 21}, {21, 32}})[2], whole[2]);
}

TEST_F(JobFlow, ClippedSixteenBitBandDithersItsLinesAsTheWholePage) {
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  const std::array<uint16_t, 4> values{0x8000, 0x8000, 0x8000, 0x8000};
  TallPage page(64, 32, true);
  ASSERT_EQ(StartPage(page), 0);
  WideBand band(0, 32, values);
  ASSERT_EQ(Out(band), 0);
  ASSERT_EQ(tvhd_api::EndPage(handle_, 1), 0);
  const std::vector<uint8_t> whole = record_.outputs.at(0).inks[0];
  record_.outputs.clear();
  ASSERT_EQ(StartPage(page), 0);
  WideBand clipped(0, 32, values);
  clipped.area.clip_rect = {0, 8, 64, 24};
  ASSERT_EQ(Out(clipped), 0);
  ASSERT_EQ(record_.outputs.at(0).v_pos, 8);
  ASSERT_EQ(record_.outputs.at(0).lines, 16);
  EXPECT_EQ(record_.outputs.at(0).inks[0], std::vector<uint8_t>(whole.begin() + 8 * 64, whole.begin() + 24 * 64));
}

TEST_F(JobFlow, InkEstimateSubsamplingScalesTheBand) {
  PrvSet(1299, 2);  // ink amount estimated from every second pixel
  PrvSet(1300, 1);
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  // Bands are checked against the subsampled image: 128 × 64 pixels here.
  TallPage page(256, 128);
  ASSERT_EQ(StartPage(page), 0);
  // A band from column 5: its copy starts at column 6, the first even one.
  std::vector<uint8_t> plane(100 * 64, 0);
  plane[1] = 255;        // column 6 of line 0: the first sample
  plane[3] = 255;        // column 8: the second
  plane[100 + 1] = 255;  // line 1 is skipped
  plane[200 + 5] = 255;  // line 2 is the copy's line 1, column 10 its third sample
  unsigned char* pointers[4] = {plane.data(), plane.data(), plane.data(), plane.data()};
  tagTVHD_AREA_INFO area{};
  area.band_rect = {5, 0, 105, 64};
  area.clip_rect = {-1, -1, -1, -1};
  tagTVHD_BANDBMP_INFO_2 bitmap{};
  bitmap.pp_bits = pointers;
  bitmap.bytes_for_next_line = 100;
  bitmap.area_info_index = 0;
  ASSERT_EQ(Out(area, bitmap), 0);
  EXPECT_EQ(Events(), (std::vector<std::string>{"area 3 0 53 32 clip 3 0 53 32", "out 0 32 0"}));
  const std::vector<uint8_t>& ink = record_.outputs.at(0).inks[0];
  const size_t width = ink.size() / 32;
  ASSERT_GE(width, 50u);
  std::vector<size_t> dots;
  for (size_t i = 0; i < ink.size(); ++i) {
    if (ink[i] != 0) dots.push_back(i);
  }
  EXPECT_EQ(dots, (std::vector<size_t>{0, 1, width + 2}));
}

TEST_F(JobFlow, WriterFailingAtTheJobEndIsTheJobsResult) {
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  record_.end_job = TVHD_ERR_DUMP;
  EXPECT_EQ(tvhd_api::EndJob(handle_), TVHD_ERR_DUMP);
  int stage = 0;
  int detail = 0;
  ASSERT_EQ(tvhd_api::GetErrDetails(handle_, &stage, &detail, nullptr), 0);
  EXPECT_EQ(stage, TVHD_STAGE_PRINT_DATA);
  // The job stays open; once the writer ends it, the next job starts.
  record_.end_job = 0;
  EXPECT_EQ(tvhd_api::EndJob(handle_), 0);
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  EXPECT_EQ(tvhd_api::EndJob(handle_), 0);
}

TEST_F(JobFlow, SwitchingToStackedScreeningKeepsTheWriter) {
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  CPrintData* writer = Job()->GetPrintData();
  IJobControl* normal = Job();
  plugin_test::Page page;
  ASSERT_EQ(StartPage(page), 0);
  ASSERT_EQ(tvhd_api::EndPage(handle_, 1), 0);
  PrvSet(1610, 2);
  ASSERT_EQ(StartPage(page), 0);
  EXPECT_NE(Job(), normal);
  EXPECT_NE(dynamic_cast<CStackedJobControl*>(Job()), nullptr);
  EXPECT_EQ(Job()->GetPrintData(), writer);
  EXPECT_EQ(Job()->IsKeepPrintData(), 0);
  ASSERT_EQ(tvhd_api::EndPage(handle_, 1), 0);
  PrvSet(1610, 0);
  ASSERT_EQ(StartPage(page), 0);
  EXPECT_NE(dynamic_cast<CNormalJobControl*>(Job()), nullptr);
  EXPECT_EQ(Job()->GetPrintData(), writer);
  ASSERT_EQ(tvhd_api::EndPage(handle_, 1), 0);
  ASSERT_EQ(tvhd_api::EndJob(handle_), 0);
}

TEST(JobControlFactory, KindAndStackedLayersChooseTheControl) {
  const auto made = [](int32_t kind, const int32_t* stacked) {
    std::unique_ptr<IJobControl> job(IJobControl::CreateJobControl(kind, stacked));
    if (dynamic_cast<CTvr3JobControl*>(job.get()) != nullptr) return std::string("tvr3");
    if (dynamic_cast<CStackedJobControl*>(job.get()) != nullptr) return std::string("stacked");
    if (dynamic_cast<CNormalJobControl*>(job.get()) != nullptr) return std::string("normal");
    return std::string("none");
  };
  const int32_t none = 0;
  const int32_t two = 2;
  EXPECT_EQ(made(5, nullptr), "tvr3");
  EXPECT_EQ(made(5, &two), "tvr3");
  EXPECT_EQ(made(2, &two), "normal");
  EXPECT_EQ(made(0, nullptr), "normal");
  EXPECT_EQ(made(0, &none), "normal");
  EXPECT_EQ(made(0, &two), "stacked");
  EXPECT_EQ(made(6, &two), "stacked");
}

// Exposes the clip store of the job-control base.
class ClipProbe : public CNormalJobControl {
 public:
  using CJobControl::CopyAreaInfo;
};

tagTVHD_RECT stored_clip(tagTVHD_RECT band, tagTVHD_RECT clip) {
  ClipProbe probe;
  tagTVHD_AREA_INFO area{};
  area.band_rect = band;
  area.clip_rect = clip;
  EXPECT_EQ(probe.CopyAreaInfo(1, &area), 0);
  return probe.GetAreaStore()[0].clip_rect;
}

bool same(const tagTVHD_RECT& a, const tagTVHD_RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(JobControlClips, StoredClipsStayInsideTheirBand) {
  const tagTVHD_RECT band{0, 40, 64, 72};
  EXPECT_TRUE(same(stored_clip(band, {-1, -1, -1, -1}), band));
  EXPECT_TRUE(same(stored_clip(band, {2, 3, 10, 20}), {2, 43, 10, 60}));
  // Reaching past the band: cut at its edges.
  EXPECT_TRUE(same(stored_clip(band, {10, 5, 100, 50}), {10, 45, 64, 72}));
  // Wholly beside or below it: empty, at its edge.
  EXPECT_TRUE(same(stored_clip(band, {80, 0, 90, 10}), {64, 40, 64, 50}));
  EXPECT_TRUE(same(stored_clip(band, {0, 40, 10, 50}), {0, 72, 10, 72}));
  // Offsets near the int range do not wrap back into the band.
  EXPECT_TRUE(same(stored_clip(band, {0, 0x7FFFFFF0, 10, 0x7FFFFFFF}), {0, 72, 10, 72}));
  EXPECT_TRUE(same(stored_clip({100, 0, 200, 10}, {0x7FFFFFF0, 0, 0x7FFFFFFF, 5}), {200, 0, 200, 5}));
}

TEST(JobControlClips, AreaCountsBeyondTheStoreAreRefused) {
  ClipProbe probe;
  tagTVHD_AREA_INFO areas[11]{};
  EXPECT_EQ(probe.CopyAreaInfo(11, areas), TVHD_ERR_PARAM);
  EXPECT_EQ(probe.CopyAreaInfo(-1, areas), TVHD_ERR_PARAM);
  EXPECT_EQ(probe.CopyAreaInfo(1, nullptr), TVHD_ERR_PARAM);
  EXPECT_EQ(probe.CopyAreaInfo(10, areas), 0);
}

}  // namespace

namespace {

// The TVR3 interleave copies the clip of its area and nothing outside the
// band, whatever the clip says.
TEST(Tvr3InterleaveRobustness, ClipsPastTheBandCopyOnlyTheBand) {
  CCorvoStructCTRL ctrl;
  CTvr3JobControl job;
  job.SetCorvoStruct(&ctrl);
  std::array<std::vector<uint8_t>, 4> planes;
  unsigned char* pointers[4] = {};
  for (size_t k = 0; k < 4; ++k) {
    planes[k].assign(8 * 4, static_cast<uint8_t>(10 * (k + 1)));
    pointers[k] = planes[k].data();
  }
  tagTVHD_BANDBMP_INFO_2 bitmap{};
  bitmap.pp_bits = pointers;
  bitmap.bytes_for_next_line = 8;
  int codes[4] = {0, 1, 2, 3};
  const auto interleave = [&](tagTVHD_RECT clip) {
    tagTVHD_IMAGE_INFO image{};
    image.data_type = 2;
    image.data_ch_num = 4;
    image.p_data_ch_code = codes;
    image.bytes_for_next_pixel = 1;
    tagTVHD_AREA_INFO area{};
    area.band_rect = {0, 0, 8, 4};
    area.clip_rect = clip;
    std::unique_ptr<uint8_t[]> out;
    EXPECT_EQ(job.CopyInterleaveImageData(bitmap, &image, 8, 4, &out, area), 1);
    return std::vector<uint8_t>(out.get(), out.get() + 8 * 4 * 4);
  };
  const std::vector<uint8_t> whole = interleave({-100, -100, 1000, 1000});
  for (size_t p = 0; p < 32; ++p) {
    EXPECT_EQ(whole[p * 4], 10);
    EXPECT_EQ(whole[p * 4 + 3], 40);
  }
  const std::vector<uint8_t> corner = interleave({6, 2, 1000, 1000});
  for (size_t row = 0; row < 4; ++row) {
    for (size_t x = 0; x < 8; ++x) {
      const bool inside = row >= 2 && x >= 6;
      EXPECT_EQ(corner[(row * 8 + x) * 4 + 1], inside ? 20 : 0) << row << " " << x;
    }
  }
  // A clip wholly outside the band copies nothing.
  const std::vector<uint8_t> outside = interleave({100, 100, 200, 200});
  EXPECT_EQ(outside, std::vector<uint8_t>(8 * 4 * 4, 0));
}

}  // namespace

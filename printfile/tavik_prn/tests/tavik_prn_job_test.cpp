// Recognition and job parsing of Tavik TVR raster PRN files, on files
// written by the test encoder and on hand-made variants of them.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "printfile/tavik_prn/tavik_prn_decoder.h"
#include "testing/fixtures/tavik_prn_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::TavikEncodeOptions;
using testing::TavikPlanes;
using testing::TempDir;
namespace tvr = testing::tvr;

struct Parsed {
  std::unique_ptr<TavikPrnDecoder> decoder;
  bool recognized = false;
  bool ok = false;
  std::string error;
};

class TavikPrnJob : public ::testing::Test {
 protected:
  Parsed parse(const std::string& bytes, const TavikPrnDecodeOptions& options = {}) {
    const std::string path = (dir_ / ("job" + std::to_string(++files_) + ".prn")).string();
    testing::write_file(path, bytes);
    Parsed out;
    out.decoder = std::make_unique<TavikPrnDecoder>(path, options);
    out.recognized = out.decoder->recognized();
    out.ok = out.decoder->read_header(out.error);
    return out;
  }

  // A generic 1200 x 600 dpi page, 8 x 4 pixels, up to the settings; the
  // caller adds records and the end.
  static tvr::Writer page_settings() {
    tvr::Writer w;
    w.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 2).paper(16, 16).margins(0, 16).dot_control();
    return w;
  }
  static std::vector<std::uint8_t> one_row(std::uint8_t a, std::uint8_t b) { return {a, b}; }

  TempDir dir_;
  int files_ = 0;
};

TEST_F(TavikPrnJob, NormalJobGivesPageGeometryAndRecords) {
  TavikPlanes planes(9601, 5);
  planes.at(0, 0, 0) = 3;
  planes.at(3, 9600, 4) = 1;
  const Parsed p = parse(testing::encode_tavik_prn(planes, TavikEncodeOptions{.band_rows = 2}));
  ASSERT_TRUE(p.recognized);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.error, "");
  const TavikPrnDecoder& d = *p.decoder;
  EXPECT_EQ(d.width(), 9601u);
  EXPECT_EQ(d.height(), 5u);
  EXPECT_EQ(d.x_dpi(), 1200u);
  EXPECT_EQ(d.y_dpi(), 600u);
  ASSERT_EQ(d.records().size(), 2u);
  EXPECT_EQ(d.records()[0].channel, 0);
  EXPECT_EQ(d.records()[0].row_origin, 0);
  EXPECT_EQ(d.records()[1].channel, 3);
  EXPECT_EQ(d.records()[1].row_origin, 4);
  EXPECT_EQ(d.payload_bytes(), std::uint64_t{d.records()[0].payload_size} + d.records()[1].payload_size);
  EXPECT_GT(d.job_header_size(), 0u);
  EXPECT_LT(d.job_header_size(), d.records()[0].payload_offset);
}

TEST_F(TavikPrnJob, GenericPageSizeComesFromPaper) {
  // 1200 x 600 dpi, paper 19200 x 4801 dots, no page length: 9600 pixels
  // across, 4801 / 4 rounded up down the page.
  tvr::Writer w;
  w.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 2).paper(19200, 4801).dot_control();
  w.record(tvr::kCyan, one_row(0xC0, 0), 2, false).job_end();
  const Parsed p = parse(w.bytes);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.decoder->width(), 9600u);
  EXPECT_EQ(p.decoder->height(), 1201u);

  // A page length shorter than the paper bounds the height.
  tvr::Writer shorter;
  shorter.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 2).paper(19200, 4801).page_length(400).dot_control();
  shorter.record(tvr::kCyan, one_row(0xC0, 0), 2, false).job_end();
  const Parsed q = parse(shorter.bytes);
  ASSERT_TRUE(q.ok) << q.error;
  EXPECT_EQ(q.decoder->height(), 100u);
}

TEST_F(TavikPrnJob, PreambleIsRecognisedWhateverFollowsAndOffsetsCountFromTheFileStart) {
  const Parsed junk = parse(std::string(16384, '\x11') + "not a job at all");
  EXPECT_TRUE(junk.recognized);
  EXPECT_FALSE(junk.ok);
  EXPECT_EQ(junk.error, "Tavik TVR at byte 16384: unexpected job prefix");

  TavikPlanes planes(6, 3);
  planes.at(4, 5, 2) = 2;
  const Parsed p = parse(testing::encode_tavik_prn(planes, TavikEncodeOptions{.preamble = true}));
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.decoder->data_start(), 16384u);
  EXPECT_GT(p.decoder->job_header_size(), 16384u);
}

TEST_F(TavikPrnJob, RecognitionLooksAtTheFirstBytesOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    bool recognized;
  };
  const std::string esc(1, '\x1B');
  const Case cases[] = {
      {"packet exit", std::string(3, '\0') + esc + "\x01@TJL 1284.4\n", true},
      {"one zero then exit", std::string(1, '\0') + esc + "\x01@TJL", true},
      {"exit cut short", std::string(3, '\0') + esc + "\x01@", true},
      {"exit with other text", std::string(3, '\0') + esc + "\x01@XYZ", false},
      {"four zeros", std::string(4, '\0') + esc + "\x01@TJL", false},
      {"remote mode entry", esc + "(R\x08", true},
      {"graphics entry", esc + "(G\x01", true},
      {"reset twice", esc + "@" + esc, true},
      {"zero before remote entry", std::string(1, '\0') + esc + "(R", false},
      {"other escape", esc + "(S", false},
      {"board print file", std::string("\x55\x55\0\0", 4) + std::string(44, '\0'), false},
      {"two bytes", esc + "(", false},
      {"empty", "", false},
      {"preamble short by one", std::string(16383, '\x11'), false},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.bytes);
    EXPECT_EQ(p.recognized, c.recognized) << c.name;
  }
  TavikPrnDecoder missing((dir_ / "missing.prn").string(), {});
  EXPECT_FALSE(missing.recognized());
  std::string error;
  EXPECT_FALSE(missing.read_header(error));
  EXPECT_EQ(error, "Tavik TVR at byte 0: cannot read input");
}

TEST_F(TavikPrnJob, TerminatorsAndJobBoundaries) {
  // Ending right after the raster data: the offset is that of the record,
  // the last command read.
  tvr::Writer cut = page_settings();
  const std::size_t record_at = cut.bytes.size();
  cut.record(tvr::kCyan, one_row(0xC0, 0), 2, false);
  Parsed p = parse(cut.bytes);
  EXPECT_EQ(p.error, "Tavik TVR at byte " + std::to_string(record_at) + ": missing page or job terminator");

  // A form feed, but the job started and never ended.
  tvr::Writer no_end = page_settings();
  no_end.record(tvr::kCyan, one_row(0xC0, 0), 2, false).ff().reset();
  p = parse(no_end.bytes);
  EXPECT_NE(p.error.find(": missing page or job terminator"), std::string::npos) << p.error;

  // Still in remote mode at the end.
  tvr::Writer remote = page_settings();
  remote.record(tvr::kCyan, one_row(0xC0, 0), 2, false).ff().reset().enter_remote().job(2);
  p = parse(remote.bytes);
  EXPECT_NE(p.error.find(": missing page or job terminator"), std::string::npos) << p.error;

  // A second job start.
  tvr::Writer twice;
  twice.exit_packet_mode().enter_remote().job(1).job(1);
  p = parse(twice.bytes);
  EXPECT_NE(p.error.find(": unexpected JX job boundary"), std::string::npos) << p.error;

  // A job without any JX at all needs only the page end.
  tvr::Writer bare;
  bare.reset().graphics().units(1, 1, 1, 2400).resolution(2400, 4, 4).paper(16, 16).dot_control();
  bare.record(tvr::kCyan, one_row(0xC0, 0), 2, false).ff();
  p = parse(bare.bytes);
  EXPECT_TRUE(p.ok) << p.error;

  // Nothing but settings: no raster records.
  tvr::Writer empty = page_settings();
  empty.job_end();
  p = parse(empty.bytes);
  EXPECT_NE(p.error.find(": no raster records"), std::string::npos) << p.error;
}

TEST_F(TavikPrnJob, RefusedCommandsNameTheirProblem) {
  struct Case {
    const char* name;
    std::function<void(tvr::Writer&)> body;  // after the page settings
    TavikPrnDecodeOptions options;
    const char* message;
  };
  const auto record = [](tvr::Writer& w) { w.record(tvr::kCyan, one_row(0xC0, 0), 2, false); };
  const Case cases[] = {
      {"units not whole", [](tvr::Writer& w) { w.units(1, 1, 1, 1440); }, {}, "unsupported position units"},
      {"settings after raster", [&](tvr::Writer& w) { record(w); w.dot_control(); }, {},
       "page settings changed after raster data"},
      {"unknown letter", [](tvr::Writer& w) { w.paren('A', "\x01"); }, {}, "unsupported graphics command 65"},
      {"direction after raster", [&](tvr::Writer& w) { record(w); w.direction(0); }, {}, "unsupported TVR command"},
      {"direction value", [](tvr::Writer& w) { w.direction(2); }, {}, "invalid print direction"},
      {"resolution not dividing", [](tvr::Writer& w) { w.resolution(2400, 7, 2); }, {}, "invalid raster resolution"},
      {"colour mode", [](tvr::Writer& w) { w.colour_mode(3); }, {}, "invalid color mode"},
      {"dot control", [](tvr::Writer& w) { w.paren('e', std::string("\0\x12", 2)); }, {}, "unsupported dot control"},
      {"weave", [](tvr::Writer& w) { w.paren('i', "\x02"); }, {}, "unsupported weave mode"},
      {"print mode length", [](tvr::Writer& w) { w.paren('m', "\x01\x02"); }, {}, "invalid print mode"},
      {"long parameters", [](tvr::Writer& w) { w.paren('K', std::string(13, '\0')); }, {}, "invalid command length"},
      {"position length", [](tvr::Writer& w) { w.paren('$', "\x01\x02"); }, {}, "invalid position command"},
      {"x beyond paper", [](tvr::Writer& w) { w.x(17); }, {}, "position is outside supported page geometry"},
      {"moving up", [](tvr::Writer& w) { w.position('v', static_cast<std::uint32_t>(-1)); }, {},
       "position is outside supported page geometry"},
      {"zero paper", [](tvr::Writer& w) { w.paper(0, 16); }, {}, "invalid or cancelled paper size"},
      {"page length after feed", [](tvr::Writer& w) { w.y(4).page_length(8); }, {},
       "invalid or cancelled page length"},
      {"zero bottom margin", [](tvr::Writer& w) { w.margins(0, 0); }, {}, "invalid page margins"},
      {"top margin on a generic page", [&](tvr::Writer& w) { w.margins(4, 16); record(w); }, {},
       "unsupported page geometry or missing dot control"},
      {"resolution 600 x 1200", [&](tvr::Writer& w) { w.resolution(2400, 2, 4); record(w); }, {},
       "missing or unsupported raster resolution"},
      {"origin off the grid", [&](tvr::Writer& w) { w.x(1); record(w); }, {}, "raster origin is off the pixel grid"},
      {"unknown colour", [](tvr::Writer& w) { w.record(7, {0xC0, 0}, 2, false); }, {},
       "invalid or oversized raster record"},
      {"raw size mismatch", [](tvr::Writer& w) { w.record_raw(tvr::kCyan, 4, 2, 1, 0, 3, "abc"); }, {},
       "invalid or oversized raster record"},
      {"oversized claim", [](tvr::Writer& w) { w.record_raw(tvr::kCyan, 5, 65535, 1025, 0, 4, "\x80\x80\x80\x80"); },
       {}, "invalid or oversized raster record"},
      {"zero payload", [](tvr::Writer& w) { w.record_raw(tvr::kCyan, 5, 2, 1, 0, 0, ""); }, {},
       "invalid or oversized raster record"},
      {"depth 1", [](tvr::Writer& w) { w.raw(std::string("\x1Bi\x02\x04\x01\x02\x00\x01\x00\x00\x02\0\0\0", 14)); },
       {}, "unsupported raster encoding or bit depth"},
      {"compression 3", [](tvr::Writer& w) { w.record_raw(tvr::kCyan, 3, 2, 1, 0, 2, "ab"); }, {},
       "unsupported raster encoding or bit depth"},
      {"R600 layout without R600 model", [](tvr::Writer& w) { w.record_raw(tvr::kCyan, 4, 2, 1, 1, 2, "ab"); }, {},
       "R600-style raster layout requires explicit R600 model, independent image dimensions and nozzle "
       "calibration in Tavik settings"},
      {"truncated payload", [](tvr::Writer& w) { w.record_raw(tvr::kCyan, 4, 2, 2, 0, 4, "ab"); }, {},
       "truncated raster payload"},
      {"bad thumbnail", [](tvr::Writer& w) { w.paren('Q', "\x06\x00\x00\x01"); }, {}, "invalid thumbnail payload"},
      {"stray byte", [](tvr::Writer& w) { w.raw("x"); }, {}, "unexpected command byte"},
      {"unknown model", [](tvr::Writer&) {}, TavikPrnDecodeOptions{.model = 3}, "unknown Tavik model selection"},
      {"R600 without geometry", [](tvr::Writer&) {}, TavikPrnDecodeOptions{.model = 1, .factory_calibration = 1},
       "R600 requires the independently known image width/height at print DPI and confirmed factory RC51 v2.4 "
       "nozzle calibration (Tavik settings)"},
      {"R600 too large", [](tvr::Writer&) {},
       TavikPrnDecodeOptions{.model = 1, .factory_calibration = 1, .image_width = 1u << 29, .image_height = 4},
       "R600 image dimensions exceed the decoder limit"},
  };
  for (const Case& c : cases) {
    tvr::Writer w = page_settings();
    c.body(w);
    w.ff();
    const Parsed p = parse(w.bytes, c.options);
    EXPECT_FALSE(p.ok) << c.name;
    const std::string suffix = std::string(": ") + c.message;
    EXPECT_TRUE(p.error.size() >= suffix.size() &&
                p.error.compare(p.error.size() - suffix.size(), suffix.size(), suffix) == 0)
        << c.name << ": " << p.error;
    EXPECT_EQ(p.error.rfind("Tavik TVR at byte ", 0), 0u) << c.name;
  }
}

TEST_F(TavikPrnJob, ThumbnailsAndOtherRemoteCommandsAreSkipped) {
  tvr::Writer w;
  w.exit_packet_mode().enter_remote().remote("ST", "hello").job(1).exit_remote().reset().graphics();
  w.units(1, 1, 1, 2400).resolution(2400, 4, 2).paper(16, 16).dot_control().thumbnail(std::string(70000, 'T'));
  w.record(tvr::kWhite, one_row(0x40, 0), 2, true).thumbnail("after").job_end();
  const Parsed p = parse(w.bytes);
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.decoder->records().size(), 1u);
  EXPECT_EQ(p.decoder->records()[0].channel, 4);
}

TEST_F(TavikPrnJob, OnlyTheJobEndMayFollowThePage) {
  tvr::Writer w = page_settings();
  w.record(tvr::kCyan, one_row(0xC0, 0), 2, false).ff().reset();
  const std::size_t second_page = w.bytes.size();
  w.graphics();
  const Parsed p = parse(w.bytes);
  EXPECT_EQ(p.error, "Tavik TVR at byte " + std::to_string(second_page) + ": unsupported command outside the first page");
}

TEST_F(TavikPrnJob, RecordsAreSortedByRowKeepingFileOrderOnTies) {
  tvr::Writer w = page_settings();
  w.y(8).record(tvr::kBlack, one_row(0xC0, 0), 2, false);                // row 2
  w.cr().y(0).record(tvr::kMagenta, one_row(0xC0, 0), 2, false);        // row 0, first in file
  w.cr().record(tvr::kYellow, one_row(0x30, 0), 2, false);              // row 0, second
  w.cr().y(4).record(tvr::kCyan, one_row(0x0C, 0), 2, false).job_end();  // row 1
  const Parsed p = parse(w.bytes);
  ASSERT_TRUE(p.ok) << p.error;
  const auto& r = p.decoder->records();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].channel, 1);
  EXPECT_EQ(r[1].channel, 2);
  EXPECT_EQ(r[2].channel, 0);
  EXPECT_EQ(r[3].channel, 3);
  EXPECT_EQ(r[3].row_origin, 2);
}

TEST_F(TavikPrnJob, R600TopMarginIsCheckedAtTheFirstRecord) {
  const TavikPrnDecodeOptions r600{.model = 1, .factory_calibration = 1, .image_width = 8, .image_height = 4};
  tvr::Writer w;
  w.job_start().units(1, 1, 1, 2400).resolution(300, 1, 1).print_mode(0x3540).paper(32, 16).margins(-3000, 16);
  w.dot_control();
  const std::size_t record_at = w.bytes.size();
  w.y(3664).record_raw(tvr::kMagenta, 5, 1, 400, 1, 2, "\x81\x00").job_end();
  const Parsed p = parse(w.bytes, r600);
  EXPECT_EQ(p.error, "Tavik TVR at byte " + std::to_string(record_at + 9) +
                         ": unsupported page geometry or missing dot control");
}

TEST_F(TavikPrnJob, R600GeometryComesFromTheOptions) {
  TavikPlanes planes(10, 7);
  planes.at(1, 9, 6) = 3;
  const TavikPrnDecodeOptions r600{.model = 1, .factory_calibration = 1, .image_width = 10, .image_height = 7};
  const Parsed p = parse(testing::encode_tavik_prn(planes, TavikEncodeOptions{.x_dpi = 600, .r600 = true}), r600);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.decoder->width(), 10u);
  EXPECT_EQ(p.decoder->height(), 7u);
  EXPECT_EQ(p.decoder->x_dpi(), 600u);
  EXPECT_EQ(p.decoder->y_dpi(), 600u);
  for (const auto& record : p.decoder->records()) {
    EXPECT_EQ(record.row_step, 2);
    EXPECT_EQ(record.column_step, 2);
    EXPECT_EQ(record.rows, 400u);
  }

  // A canvas larger than the declared paper is refused.
  const TavikPrnDecodeOptions larger{.model = 1, .factory_calibration = 1, .image_width = 11, .image_height = 7};
  const Parsed q = parse(testing::encode_tavik_prn(planes, TavikEncodeOptions{.x_dpi = 600, .r600 = true}), larger);
  EXPECT_NE(q.error.find(": R600 image canvas exceeds the declared physical page"), std::string::npos) << q.error;
}

TEST_F(TavikPrnJob, ReadHeaderStartsOverWhenCalledAgain) {
  TavikPlanes planes(5, 5);
  planes.at(2, 4, 4) = 1;
  Parsed p = parse(testing::encode_tavik_prn(planes));
  ASSERT_TRUE(p.ok) << p.error;
  std::string error = "stale";
  ASSERT_TRUE(p.decoder->read_header(error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(p.decoder->records().size(), 1u);
  EXPECT_EQ(p.decoder->width(), 5u);
}

}  // namespace
}  // namespace dtf

#pragma once

// The blocks of the halftone resource as the generator writes them, each
// encoded from its format alone (little-endian throughout): tagged LUT
// resources and their tags, the LUT area-change table, the print-mode index
// text, the dot-size (SML), rate and configuration resources, the dither,
// dither-switch and dither-offset resources and the area-change resources of
// every kind.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dtf::sdk_resgen {

using Bytes = std::vector<uint8_t>;

// ---- tagged resources --------------------------------------------------------

// One tag: its four signature characters and the bytes after them.
struct TagBytes {
  std::string signature;
  Bytes body;
};

// The header ("TV", twelve zero bytes, layout, series "5", version), the tag
// table and the tags in order, each at a multiple of 4, gaps zero: the
// placement a tagged resource writer uses.
Bytes encode_tagged_resource(const std::vector<TagBytes>& tags, char layout = '3', const std::string& version = "5100");

// Colour tables ("clut"/"cgry" with 8-bit, "wlut"/"wgry" with 16-bit grid
// points and values): inputs, outputs, attribute, grid counts, ink colour
// positions, grid points of every axis in turn, node-major values.
struct ColorTableTag {
  std::string signature = "clut";
  uint8_t attribute = 0;
  std::vector<uint8_t> grid_counts;
  std::vector<uint8_t> ink_positions;  // one per output
  std::vector<uint16_t> grid_points;
  std::vector<uint16_t> values;
};
TagBytes color_table_tag(const ColorTableTag& tag);

// Monochrome tables ("mlut" 8-bit, "wmlt" 16-bit).
struct MonochromeTag {
  std::string signature = "mlut";
  uint8_t inputs = 1;
  uint8_t outputs = 1;
  uint8_t attribute = 0;
  uint8_t grid = 0;
  std::vector<uint16_t> grid_points;
  std::vector<uint16_t> values;
};
TagBytes monochrome_tag(const MonochromeTag& tag);

// "gmcn" (256 bytes) or "wgcn" (65536 u16).
TagBytes gamma_conversion_tag(bool sixteen_bit, const std::vector<uint16_t>& curve);

// The single-axis tables: the black-and-white photo table ("mnvl", u16
// grid counts) and the 16-bit gray table ("egry", byte grid counts); both
// with an s16 gamma, a maximum-value code, ink codes, byte grid points and
// u16 values.
struct SingleAxisTag {
  uint8_t inputs = 1;
  std::vector<uint8_t> ink_codes;
  uint16_t grid = 0;
  int16_t gamma = 100;
  uint8_t max_code = 0;
  std::vector<uint8_t> grid_points;
  std::vector<uint16_t> values;
};
using MonoveilTag = SingleAxisTag;
using GrayTableTag = SingleAxisTag;
TagBytes monoveil_tag(const MonoveilTag& tag);
TagBytes gray_table_tag(const GrayTableTag& tag);

// The tone control of the black-and-white photo table ("ctcn").
struct ToneControlTag {
  uint8_t tone_count = 4;
  uint8_t mode = 0;
  std::vector<uint8_t> item_types;
  std::array<int16_t, 6> ranges = {75, -75, 75, -75, 75, -75};
  std::vector<std::array<int16_t, 4>> tones;  // one per item
  std::vector<std::array<int16_t, 6>> rates;  // one per item
};
TagBytes tone_control_tag(const ToneControlTag& tag);

// Ink duty in the current layout: a byte, n, n codes, n s16 duties.
TagBytes ink_duty_tag(const std::vector<uint8_t>& codes, const std::vector<int16_t>& duties);
// Any other tag: the bytes after the signature as given.
TagBytes raw_tag(const std::string& signature, Bytes body);
Bytes s16_bytes(std::initializer_list<int32_t> values);

// ---- LUT area-change table ("tv") ---------------------------------------------

struct LutArea {
  int16_t lut = 0;
  std::vector<int32_t> rebuild_grid;
};
Bytes encode_lut_change(const std::vector<LutArea>& areas, int32_t format = 1);

// ---- print-mode index text ------------------------------------------------------

struct IndexTextSpec {
  std::vector<std::string> free_lines = {"Synthetic print-mode index written by sdk_resgen"};
  std::string marker_digits = "20240101";
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> halftones;
  std::optional<int32_t> first_media;
  std::vector<std::string> media;
  std::vector<std::string> doc_types_a;
  std::vector<std::string> doc_types_b;
};
// CR LF lines; the blank-separated fields of each line.
std::string encode_index_text(const IndexTextSpec& spec);

// ---- dot-size (SML), rate and configuration resources ------------------------------

struct SmlInk {
  uint8_t code = 0;
  std::vector<int16_t> weights_x10;             // one per dot size, at most 6
  std::vector<std::vector<uint16_t>> rates;     // [dot][step]
  uint16_t max_value = 4080;
  uint16_t g0 = 100;
  uint16_t g255 = 100;
};
struct SmlSpec {
  uint16_t steps = 0;
  int32_t version = 5;
  std::vector<SmlInk> inks;
};
// Directory of tables 0 (inks), 1 (rates), 2 (dots), 3 (double gammas), one
// record per ink in each.
Bytes encode_sml(const SmlSpec& spec);

// The area-change resources of the dither, dither-offset and SML kinds:
// signature at 4, version 1, the table offset, the area count and per area
// the offset of an s16 resource number. The SML form starts its table with
// the add-dot-rate flag.
Bytes encode_area_change(const std::array<uint8_t, 4>& signature, const std::vector<int16_t>& numbers,
                         std::optional<int32_t> sml_flag = std::nullopt);

struct RateRow {
  int16_t key = 0;
  std::vector<std::optional<std::array<int16_t, 4>>> points;  // one per column
};
Bytes encode_rate(const std::vector<RateRow>& rows, uint8_t columns);

struct RateArea {
  int32_t color_control = 1;
  int32_t color_base = 1;
  int32_t precision = 1;
  int16_t rate = 0;
};
Bytes encode_rate_change(const std::vector<RateArea>& areas);

struct CfgName {
  std::string name;
  uint8_t id = 0;
};
struct CfgMode {
  uint8_t first = 0;
  uint8_t second = 0;
  uint8_t micro = 255;
  uint8_t ink_set = 255;
  uint8_t per_row = 1;
  std::vector<std::vector<uint16_t>> rows;  // positions per row, 255 / 0xFFFF for none
};
Bytes encode_configuration(int16_t version, const std::vector<CfgName>& micro, const std::vector<CfgName>& ink_sets,
                           const std::vector<CfgMode>& modes);

// ---- dither resources -------------------------------------------------------------------

struct PlainDither {
  uint16_t width = 0;
  uint16_t height = 0;
  bool twelve_bit = false;
  uint16_t shift = 0;
  uint8_t direction = 1;  // 1 horizontal, 0 vertical
  std::vector<uint16_t> thresholds;  // row by row
};
Bytes encode_plain_dither(const PlainDither& dither);

struct BlockDither {
  int32_t cells = 16;
  int32_t block_width = 4;
  int32_t block_height = 4;
  int32_t width = 0;
  int32_t height = 0;
  int32_t shift_h = 0;
  int32_t shift_v = 0;
  std::vector<uint16_t> entries;  // blocks row by row, cells entries each
};
Bytes encode_block_dither(const BlockDither& dither);

// layout 1: the numbers inline; layout 2: at an offset, with an area count.
Bytes encode_dither_switch(const std::vector<uint16_t>& numbers, uint8_t layout = 1, uint8_t areas = 1);

Bytes encode_dither_offset(int32_t format, const std::vector<std::array<uint8_t, 6>>& entries);

// Signatures at offset 4 of the binary resources.
extern const std::array<uint8_t, 4> kPlainDitherSignature;
extern const std::array<uint8_t, 4> kBlockDitherSignature;
extern const std::array<uint8_t, 4> kDitherSwitchSignature;
extern const std::array<uint8_t, 4> kDitherChangeSignature;
extern const std::array<uint8_t, 4> kDitherOffsetSignature;
extern const std::array<uint8_t, 4> kDitherOffsetChangeSignature;
extern const std::array<uint8_t, 4> kSmlSignature;
extern const std::array<uint8_t, 4> kSmlChangeSignature;
extern const std::array<uint8_t, 4> kRateChangeSignature;

}  // namespace dtf::sdk_resgen

#include "sdk/resgen/halftone_resource.h"

#include <algorithm>

#include "sdk/resgen/tdff_builder.h"

namespace dtf::sdk_resgen {

namespace {

constexpr uint8_t kInks = 4;                      // output colours 1, 2, 3, 0
const std::vector<uint8_t> kInkCodes = {1, 2, 3, 0};
constexpr uint16_t kSmlSteps = 16;

std::vector<uint16_t> grid_points(uint8_t grid, bool wide) {
  std::vector<uint16_t> points;
  for (uint8_t i = 0; i < grid; ++i) {
    const uint16_t p = static_cast<uint16_t>(grid > 1 ? (255 * i) / (grid - 1) : 0);
    points.push_back(wide ? static_cast<uint16_t>(p << 8) : p);
  }
  return points;
}

// An RGB-to-ink LUT: each ink the complement of one input, black the
// minimum of the three complements.
TagBytes colour_lut(uint8_t grid, bool wide) {
  ColorTableTag t;
  t.signature = wide ? "wlut" : "clut";
  t.grid_counts = {grid, grid, grid};
  t.ink_positions = kInkCodes;
  const std::vector<uint16_t> axis = grid_points(grid, false);
  for (int a = 0; a < 3; ++a) {
    for (uint16_t p : grid_points(grid, wide)) t.grid_points.push_back(p);
  }
  for (uint8_t r = 0; r < grid; ++r) {
    for (uint8_t g = 0; g < grid; ++g) {
      for (uint8_t b = 0; b < grid; ++b) {
        const uint16_t c = static_cast<uint16_t>(255 - axis[r]);
        const uint16_t m = static_cast<uint16_t>(255 - axis[g]);
        const uint16_t y = static_cast<uint16_t>(255 - axis[b]);
        const uint16_t k = std::min({c, m, y});
        for (uint16_t v : {c, m, y, k}) t.values.push_back(wide ? static_cast<uint16_t>(v * 257) : v);
      }
    }
  }
  return color_table_tag(t);
}

TagBytes mono_lut(bool wide) {
  MonochromeTag t;
  t.signature = wide ? "wmlt" : "mlut";
  t.grid = 5;
  t.grid_points = grid_points(5, wide);
  for (uint16_t p : grid_points(5, false)) t.values.push_back(wide ? static_cast<uint16_t>((255 - p) * 257) : 255 - p);
  return monochrome_tag(t);
}

Bytes lut16() {
  return encode_tagged_resource({raw_tag("rstp", {1}), colour_lut(3, true), mono_lut(true)});
}

Bytes lut_mnvl() {
  MonoveilTag m;
  m.ink_codes = {0, 4, 5, 255};
  m.grid = 17;
  m.gamma = 220;
  m.max_code = 3;
  for (uint16_t p : grid_points(17, false)) m.grid_points.push_back(static_cast<uint8_t>(p));
  for (uint8_t i = 0; i < 17; ++i) {
    for (uint8_t k = 0; k < 4; ++k) m.values.push_back(static_cast<uint16_t>((16 - i) * 4080 * (k + 1) / 64));
  }
  ToneControlTag ctcn;
  ctcn.mode = 0;
  ctcn.item_types = {1, 2, 3, 4, 5, 0};
  for (int16_t i = 0; i < 6; ++i) {
    ctcn.tones.push_back({static_cast<int16_t>(-10 - i), static_cast<int16_t>(i), static_cast<int16_t>(10 + i), 20});
    ctcn.rates.push_back({1, 2, 3, 4, 5, static_cast<int16_t>(6 + i)});
  }
  return encode_tagged_resource({raw_tag("rstp", {1}), monoveil_tag(m), tone_control_tag(ctcn),
                                 ink_duty_tag({20, 0}, {900, 1024}), raw_tag("gama", s16_bytes({180}))});
}

SmlInk sml_ink(uint8_t code, int16_t base) {
  SmlInk ink;
  ink.code = code;
  ink.weights_x10 = {static_cast<int16_t>(base), static_cast<int16_t>(2 * base), static_cast<int16_t>(4 * base)};
  for (uint16_t dot = 0; dot < 3; ++dot) {
    std::vector<uint16_t> steps;
    for (uint16_t s = 0; s < kSmlSteps; ++s) steps.push_back(static_cast<uint16_t>(s * 4080 / (kSmlSteps - 1) >> dot));
    ink.rates.push_back(steps);
  }
  ink.g0 = static_cast<uint16_t>(100 + code);
  ink.g255 = 100;
  return ink;
}

std::vector<uint16_t> dither_values(int count, int seed) {
  std::vector<uint16_t> values;
  for (int i = 0; i < count; ++i) values.push_back(static_cast<uint16_t>(((i * 37 + seed) * 61) % 4081));
  return values;
}

Bytes block_dither() {
  BlockDither d;
  d.width = 8;
  d.height = 8;
  d.shift_h = 4;
  // Each entry: threshold in the low 12 bits, in the high 4 bits the entry
  // of its block whose threshold the cell takes (here reversed).
  for (int block = 0; block < 4; ++block) {
    for (int j = 0; j < 16; ++j) d.entries.push_back(static_cast<uint16_t>(((15 - j) << 12) | (block * 256 + j * 16)));
  }
  return encode_block_dither(d);
}

std::string index_text() {
  IndexTextSpec spec;
  spec.columns = {"CMM-ID", "INK-ID",  "CorrectExe-ID", "cSMB-ID", "mSMB-ID", "SMB-ID",  "bSMB-ID", "ubec_dither",
                  "ubec_vinfo", "ink_set", "Micro",    "Halftone", "media",  "H-RES",   "V-RES",   "DocType",
                  "subType", "OUT_BIT", "cDbG0",        "cDbG255", "mDbg0",   "mDbg255"};
  spec.rows = {
      {"100", "300", "-", "200", "201", "-", "201", "400", "500", "0", "MW4P", "Dither", "Plain", "720", "720", "Photo",
       "0", "2", "100", "100", "100", "100"},
      {"110", "-", "310", "210", "-", "-", "-", "420", "510", "0", "MW8P", "ED", "Glossy", "720", "720", "Photo", "0",
       "2", "120", "95", "100", "100"},
      {"120", "300", "-", "200", "-", "201", "-", "402", "500", "0", "MW4P", "Dither", "Plain", "720", "720", "Mono",
       "0", "2", "100", "100", "100", "100"},
      {"101", "300", "-", "200", "-", "-", "-", "410", "500", "0", "MW4P", "Dither", "Plain", "1440", "720", "Photo",
       "0", "2", "100", "100", "100", "100"},
  };
  spec.halftones = {"Dither", "ED"};
  spec.first_media = 3;
  spec.media = {"Plain", "Glossy", "Film"};
  spec.doc_types_a = {"Auto", "Photo", "Graphic", "Text", "Business", "Draft", "Fine", "Mono"};
  spec.doc_types_b = {"Auto", "Photo", "Graphic", "Text", "Business", "Draft", "Fine", "Mono"};
  return encode_index_text(spec);
}

}  // namespace

std::vector<SyntheticPrintMode> synthetic_print_modes() {
  return {
      {"single 8-bit LUT, rate, two SML, switchless dither", {1, 3, 1, 0, 0, 720, 720, 2}},
      {"two LUT areas, correction areas, dither areas", {1, 4, 1, 0, 1, 720, 720, 2}},
      {"black-and-white photo LUT, block dither", {1, 3, 7, 0, 0, 720, 720, 2}},
      {"16-bit LUT, dither switch", {1, 3, 1, 0, 0, 1440, 720, 2}},
  };
}

std::vector<int32_t> synthetic_rebuild_grid(int32_t points, bool sixteen_bit) {
  std::vector<int32_t> grid;
  for (int32_t i = 0; i < points; ++i) {
    const int32_t level = points > 1 ? 255 * i / (points - 1) : 0;
    grid.push_back(sixteen_bit ? level * 256 : level);
  }
  return grid;
}

Bytes synthetic_lut8(uint8_t grid) {
  return encode_tagged_resource({raw_tag("rstp", {1}), colour_lut(grid, false), mono_lut(false),
                                 raw_tag("cdbg", s16_bytes({100, 100})), raw_tag("mdbg", s16_bytes({110, 100})),
                                 raw_tag("encd", Bytes(8, 0))});
}

std::map<int32_t, Bytes> synthetic_halftone_blocks() {
  std::map<int32_t, Bytes> blocks;
  const std::string text = index_text();
  blocks[kIndexBlock] = Bytes(text.begin(), text.end());
  blocks[kIndexBlock].push_back(0);
  blocks[kLut8] = synthetic_lut8();
  blocks[kLut16] = lut16();
  blocks[kLutChange] = encode_lut_change({{kLut8, synthetic_rebuild_grid(17, false)}, {kLut8, synthetic_rebuild_grid(17, false)}});
  blocks[kLutMnvl] = lut_mnvl();

  SmlSpec colour;
  colour.steps = kSmlSteps;
  for (uint8_t code : kInkCodes) colour.inks.push_back(sml_ink(code, static_cast<int16_t>(10 + 5 * code)));
  blocks[kSmlColour] = encode_sml(colour);
  SmlSpec mono;
  mono.steps = kSmlSteps;
  mono.inks = {sml_ink(0, 20)};
  blocks[kSmlMono] = encode_sml(mono);
  blocks[kSmlChange] = encode_area_change(kSmlChangeSignature, {kSmlColour, kSmlColour}, 1);

  std::vector<RateRow> rows;
  for (uint8_t code : kInkCodes) {
    RateRow row;
    row.key = code;
    row.points = {std::array<int16_t, 4>{0, 128, 255, 128}, std::array<int16_t, 4>{0, 120, 255, 136}, std::nullopt};
    rows.push_back(row);
  }
  blocks[kRate] = encode_rate(rows, 3);
  blocks[kRateChange] = encode_rate_change({{1, 1, 1, kRate}, {0, 1, 0, kRate}});

  blocks[kDither16] = encode_plain_dither({8, 8, false, 4, 1, dither_values(64, 1)});
  blocks[kDither12] = encode_plain_dither({8, 8, true, 2, 0, dither_values(64, 2)});
  blocks[kDitherBlock] = block_dither();
  blocks[kDitherSwitch] = encode_dither_switch({kDither16, kDither12, kDither16, kDither12});
  blocks[kDitherChange] = encode_area_change(kDitherChangeSignature, {kDitherSwitch, kDitherSwitch});
  blocks[kDitherOffset] = encode_dither_offset(1, {{0, 1, 0, 0, 1, 0}, {1, 2, 0, 1, 4, 0}, {1, 4, 1, 3, 4, 0},
                                                   {3, 4, 0, 1, 2, 1}});
  blocks[kDitherOffsetChange] = encode_area_change(kDitherOffsetChangeSignature, {kDitherOffset, kDitherOffset});

  CfgMode mode;
  mode.first = 1;
  mode.second = 2;
  mode.per_row = 2;
  for (uint16_t r = 0; r < 12; ++r) mode.rows.push_back({static_cast<uint16_t>(r), r % 3 == 0 ? uint16_t{255} : static_cast<uint16_t>(r + 20)});
  blocks[kConfiguration] = encode_configuration(2, {{"MW4P", 0}, {"MW8P", 1}}, {{"0", 0}, {"1", 1}}, {mode});
  return blocks;
}

uint32_t screening_rate(int32_t grade) { return static_cast<uint32_t>(grade) * 1360 / 255; }

std::vector<uint16_t> screening_thresholds() {
  std::vector<uint16_t> t(size_t{kScreeningTile} * kScreeningTile);
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint16_t>((i * 1237) % 4096);
  return t;
}

std::map<int32_t, Bytes> screening_print_mode_blocks() {
  std::map<int32_t, Bytes> blocks = synthetic_halftone_blocks();
  std::vector<uint16_t> steps;
  for (int32_t g = 0; g < 256; ++g) steps.push_back(static_cast<uint16_t>(screening_rate(g)));
  SmlSpec spec;
  spec.steps = 256;
  SmlSpec one_drop = spec;
  for (uint8_t code : kInkCodes) {
    SmlInk ink;
    ink.code = code;
    ink.weights_x10 = {10, 20, 40};
    ink.rates = {steps, steps, steps};
    spec.inks.push_back(ink);
    ink.weights_x10 = {40};
    ink.rates = {steps};
    one_drop.inks.push_back(ink);
  }
  blocks[kSmlColour] = encode_sml(spec);
  blocks[kScreeningSmlOneDrop] = encode_sml(one_drop);
  // The separation LUT with its gamma, which LUT creation requires.
  blocks[kLut8] = encode_tagged_resource({raw_tag("rstp", {1}), colour_lut(5, false), mono_lut(false),
                                          raw_tag("cdbg", s16_bytes({100, 100})), raw_tag("mdbg", s16_bytes({100, 100})),
                                          raw_tag("encd", Bytes(8, 0)), raw_tag("gama", s16_bytes({100}))});
  blocks[kDither16] = encode_plain_dither({kScreeningTile, kScreeningTile, false, 0, 1, screening_thresholds()});
  IndexTextSpec index;
  index.columns = {"CMM-ID",  "INK-ID",  "CorrectExe-ID", "cSMB-ID", "mSMB-ID", "SMB-ID",  "bSMB-ID", "ubec_dither",
                   "ubec_vinfo", "ink_set", "Micro",    "Halftone", "media",   "H-RES",   "V-RES",   "DocType",
                   "subType",  "OUT_BIT", "cDbG0",         "cDbG255", "mDbg0",   "mDbg255"};
  for (const char* bits : {"2", "1"}) {
    const char* sml = bits[0] == '2' ? "200" : "202";
    index.rows.push_back({"100", "300", "-", sml, "-", "-", "-", "400", "500", "0", "MW4P", "Dither", "Plain", "720",
                          "720", "Photo", "0", bits, "100", "100", "100", "100"});
  }
  index.halftones = {"Dither", "ED"};
  index.first_media = 3;
  index.media = {"Plain", "Glossy", "Film"};
  index.doc_types_a = {"Auto", "Photo", "Graphic", "Text", "Business", "Draft", "Fine", "Mono"};
  index.doc_types_b = index.doc_types_a;
  const std::string text = encode_index_text(index);
  blocks[kIndexBlock] = Bytes(text.begin(), text.end());
  blocks[kIndexBlock].push_back(0);
  return blocks;
}

Bytes encode_halftone_resource(const std::map<int32_t, std::map<int32_t, Bytes>>& groups) {
  TdffNode root;
  for (const auto& [group, blocks] : groups) {
    TdffNode& dir = root.dir(group);
    for (const auto& [number, bytes] : blocks) dir.raw(number, 1, static_cast<uint32_t>(bytes.size()), bytes);
  }
  return encode_tdff_document(root, 0);
}

std::string halftone_resource_name() { return "TVHD_HT54.tdf"; }

std::string added_media_resource_name() { return "tvmc54/tvmc_rsp" + std::to_string(kAddedMediaId) + ".tdf"; }

std::vector<GeneratedFile> synthetic_halftone_resource_set(const BlockCompressor& compress) {
  std::map<int32_t, Bytes> stored;
  for (const auto& [number, bytes] : synthetic_halftone_blocks()) stored[number] = compress ? compress(bytes) : bytes;
  const Bytes reduction = {2, 0, 1, 0, 2, 12};
  std::vector<GeneratedFile> files;
  files.push_back({halftone_resource_name(),
                   encode_halftone_resource({{kHalftoneBlockGroup, stored}, {kReductionTableGroup, {{0, reduction}}}})});
  // The added media replaces the 16-bit plain dither with the 12-bit one.
  const Bytes replacement = compress ? compress(synthetic_halftone_blocks()[kDither12]) : synthetic_halftone_blocks()[kDither12];
  files.push_back({added_media_resource_name(), encode_halftone_resource({{kHalftoneBlockGroup, {{kDither16, replacement}}}})});
  return files;
}

}  // namespace dtf::sdk_resgen

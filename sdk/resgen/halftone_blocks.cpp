#include "sdk/resgen/halftone_blocks.h"

#include <algorithm>
#include <stdexcept>

namespace dtf::sdk_resgen {

const std::array<uint8_t, 4> kPlainDitherSignature = {0xCF, 0xF9, 0x2E, 0x47};
const std::array<uint8_t, 4> kBlockDitherSignature = {0xE7, 0xCB, 0x0D, 0x1E};
const std::array<uint8_t, 4> kDitherSwitchSignature = {0xFC, 0xF9, 0x2E, 0xB8};
const std::array<uint8_t, 4> kDitherChangeSignature = {0xFC, 0xF9, 0x2E, 0xA2};
const std::array<uint8_t, 4> kDitherOffsetSignature = {0xE7, 0xCB, 0x0D, 0xFF};
const std::array<uint8_t, 4> kDitherOffsetChangeSignature = {0xE7, 0xCB, 0x0D, 0xA1};
const std::array<uint8_t, 4> kSmlSignature = {0xFB, 0x69, 0xF7, 0xDC};
const std::array<uint8_t, 4> kSmlChangeSignature = {0xFB, 0x69, 0xF7, 0xA0};
const std::array<uint8_t, 4> kRateChangeSignature = {0xC3, 0x7D, 0xE2, 0xA3};

namespace {

const uint8_t kRateSignature[8] = {0xA9, 0x81, 0x55, 0x27, 0x40, 0xAA, 0x35, 0x4A};

void put8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void set16(Bytes& b, size_t at, uint32_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
void put_signature(Bytes& b, size_t at, const std::array<uint8_t, 4>& signature) {
  std::copy(signature.begin(), signature.end(), b.begin() + static_cast<long>(at));
}
size_t round4(size_t n) { return (n + 3) & ~size_t{3}; }

void check_signature(const std::string& signature) {
  if (signature.size() != 4) throw std::invalid_argument("a tag signature has four characters: " + signature);
}

}  // namespace

Bytes encode_tagged_resource(const std::vector<TagBytes>& tags, char layout, const std::string& version) {
  if (version.size() != 4) throw std::invalid_argument("a resource version has four characters");
  Bytes r = {'T', 'V', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(layout), '5'};
  r.insert(r.end(), version.begin(), version.end());
  put32(r, static_cast<uint32_t>(tags.size()));
  size_t position = 24 + 8 * tags.size();
  std::vector<size_t> offsets;
  for (const TagBytes& tag : tags) {
    check_signature(tag.signature);
    offsets.push_back(position);
    r.insert(r.end(), tag.signature.begin(), tag.signature.end());
    put32(r, static_cast<uint32_t>(position));
    position = round4(position + 4 + tag.body.size());
  }
  r.resize(position, 0);
  for (size_t i = 0; i < tags.size(); ++i) {
    std::copy(tags[i].signature.begin(), tags[i].signature.end(), r.begin() + static_cast<long>(offsets[i]));
    std::copy(tags[i].body.begin(), tags[i].body.end(), r.begin() + static_cast<long>(offsets[i] + 4));
  }
  return r;
}

TagBytes color_table_tag(const ColorTableTag& tag) {
  check_signature(tag.signature);
  const bool wide = tag.signature[0] == 'w';
  Bytes b;
  put8(b, static_cast<uint32_t>(tag.grid_counts.size()));
  put8(b, static_cast<uint32_t>(tag.ink_positions.size()));
  put8(b, tag.attribute);
  b.insert(b.end(), tag.grid_counts.begin(), tag.grid_counts.end());
  b.insert(b.end(), tag.ink_positions.begin(), tag.ink_positions.end());
  for (uint16_t p : tag.grid_points) wide ? put16(b, p) : put8(b, p);
  for (uint16_t v : tag.values) wide ? put16(b, v) : put8(b, v);
  return {tag.signature, b};
}

TagBytes monochrome_tag(const MonochromeTag& tag) {
  check_signature(tag.signature);
  const bool wide = tag.signature[0] == 'w';
  Bytes b = {tag.inputs, tag.outputs, tag.attribute, tag.grid};
  for (uint16_t p : tag.grid_points) wide ? put16(b, p) : put8(b, p);
  for (uint16_t v : tag.values) wide ? put16(b, v) : put8(b, v);
  return {tag.signature, b};
}

TagBytes gamma_conversion_tag(bool sixteen_bit, const std::vector<uint16_t>& curve) {
  Bytes b = {1, 1};
  const size_t entries = sixteen_bit ? 65536 : 256;
  for (size_t i = 0; i < entries; ++i) {
    const uint16_t v = i < curve.size() ? curve[i] : 0;
    sixteen_bit ? put16(b, v) : put8(b, v);
  }
  return {sixteen_bit ? "wgcn" : "gmcn", b};
}

namespace {

TagBytes single_axis_tag(const char* signature, const SingleAxisTag& tag, bool wide_grid_counts) {
  Bytes b = {tag.inputs, static_cast<uint8_t>(tag.ink_codes.size()), 0};
  for (uint8_t i = 0; i < tag.inputs; ++i) wide_grid_counts ? put16(b, tag.grid) : put8(b, tag.grid);
  put16(b, static_cast<uint16_t>(tag.gamma));
  put8(b, 0);
  put8(b, tag.max_code);
  put16(b, 0);
  b.insert(b.end(), tag.ink_codes.begin(), tag.ink_codes.end());
  b.insert(b.end(), tag.grid_points.begin(), tag.grid_points.end());
  for (uint16_t v : tag.values) put16(b, v);
  return {signature, b};
}

}  // namespace

TagBytes monoveil_tag(const MonoveilTag& tag) { return single_axis_tag("mnvl", tag, true); }

TagBytes gray_table_tag(const GrayTableTag& tag) { return single_axis_tag("egry", tag, false); }

TagBytes tone_control_tag(const ToneControlTag& tag) {
  const size_t n = tag.item_types.size();
  Bytes b = {static_cast<uint8_t>(n), 0, tag.tone_count, tag.mode};
  b.insert(b.end(), tag.item_types.begin(), tag.item_types.end());
  for (int16_t r : tag.ranges) put16(b, static_cast<uint16_t>(r));
  for (size_t k = 0; k < n * tag.tone_count; ++k) {
    const size_t item = k / tag.tone_count;
    const size_t j = k % tag.tone_count;
    put16(b, item < tag.tones.size() && j < 4 ? static_cast<uint16_t>(tag.tones[item][j]) : 0);
  }
  for (size_t k = 0; k < n * (tag.tone_count + 2u); ++k) {
    const size_t item = k / (tag.tone_count + 2u);
    const size_t j = k % (tag.tone_count + 2u);
    put16(b, item < tag.rates.size() && j < 6 ? static_cast<uint16_t>(tag.rates[item][j]) : 0);
  }
  return {"ctcn", b};
}

TagBytes ink_duty_tag(const std::vector<uint8_t>& codes, const std::vector<int16_t>& duties) {
  Bytes b = {0, static_cast<uint8_t>(codes.size())};
  b.insert(b.end(), codes.begin(), codes.end());
  for (size_t i = 0; i < codes.size(); ++i) put16(b, static_cast<uint16_t>(i < duties.size() ? duties[i] : 0));
  return {"inkd", b};
}

TagBytes raw_tag(const std::string& signature, Bytes body) {
  check_signature(signature);
  return {signature, std::move(body)};
}

Bytes s16_bytes(std::initializer_list<int32_t> values) {
  Bytes b;
  for (int32_t v : values) put16(b, static_cast<uint32_t>(v));
  return b;
}

Bytes encode_lut_change(const std::vector<LutArea>& areas, int32_t format) {
  Bytes b = {'t', 'v', 0, 0, 0, 0, 0, 0};
  put32(b, static_cast<uint32_t>(format));
  put32(b, 16);
  put32(b, static_cast<uint32_t>(areas.size()));
  const size_t table = b.size();
  b.resize(b.size() + 4 * areas.size(), 0);
  for (size_t i = 0; i < areas.size(); ++i) {
    set32(b, table + 4 * i, static_cast<uint32_t>(b.size()));
    put16(b, static_cast<uint16_t>(areas[i].lut));
    put16(b, static_cast<uint16_t>(areas[i].rebuild_grid.size()));
    for (int32_t v : areas[i].rebuild_grid) put32(b, static_cast<uint32_t>(v));
  }
  return b;
}

std::string encode_index_text(const IndexTextSpec& spec) {
  std::string text;
  auto line = [&text](const std::string& s) { text += s + "\r\n"; };
  auto fields = [](const std::vector<std::string>& list) {
    std::string s;
    for (size_t i = 0; i < list.size(); ++i) s += (i ? " " : "") + list[i];
    return s;
  };
  for (const std::string& s : spec.free_lines) line(s);
  line("//" + spec.marker_digits);
  line("// columns follow");
  line(fields(spec.columns));
  for (const auto& row : spec.rows) line(fields(row));
  line("//");
  line(fields(spec.halftones));
  std::vector<std::string> media;
  if (spec.first_media) media.push_back(std::to_string(*spec.first_media));
  media.insert(media.end(), spec.media.begin(), spec.media.end());
  line(fields(media));
  line(fields(spec.doc_types_a));
  line(fields(spec.doc_types_b));
  return text;
}

Bytes encode_sml(const SmlSpec& spec) {
  const size_t n = spec.inks.size();
  Bytes b(20, 0);
  put_signature(b, 4, kSmlSignature);
  set32(b, 8, static_cast<uint32_t>(spec.version));
  set32(b, 12, 20);
  set16(b, 16, spec.steps);
  put8(b, 4);  // tables
  const size_t table0 = b.size() + 3;
  put8(b, 0);
  put8(b, static_cast<uint32_t>(n));
  put8(b, 5);
  b.resize(b.size() + 5 * n, 0);
  size_t tables[4] = {table0, 0, 0, 0};
  for (int t = 1; t <= 3; ++t) {
    put8(b, static_cast<uint32_t>(t));
    put8(b, static_cast<uint32_t>(n));
    put8(b, 4);
    tables[t] = b.size();
    b.resize(b.size() + 4 * n, 0);
  }
  for (size_t i = 0; i < n; ++i) {
    const SmlInk& ink = spec.inks[i];
    const uint32_t dots = static_cast<uint32_t>(ink.weights_x10.size());
    b[tables[0] + 5 * i] = ink.code;
    set32(b, tables[0] + 5 * i + 1, static_cast<uint32_t>(b.size()));
    put8(b, static_cast<uint32_t>(i));
    put8(b, 0xFF);
    set32(b, tables[1] + 4 * i, static_cast<uint32_t>(b.size()));
    put8(b, 0);
    put8(b, 0);
    put8(b, static_cast<uint32_t>(i));
    put8(b, dots);
    put8(b, static_cast<uint32_t>(i));
    put8(b, 0);
    for (uint32_t dot = 0; dot < dots; ++dot) {
      for (uint16_t step = 0; step < spec.steps; ++step) {
        put16(b, dot < ink.rates.size() && step < ink.rates[dot].size() ? ink.rates[dot][step] : 0);
      }
    }
    set32(b, tables[2] + 4 * i, static_cast<uint32_t>(b.size()));
    put8(b, 2);  // bytes per generation rate
    put16(b, ink.max_value);
    put8(b, dots);
    for (int16_t w : ink.weights_x10) {
      put16(b, static_cast<uint16_t>(w));
      put32(b, 0);
    }
    set32(b, tables[3] + 4 * i, static_cast<uint32_t>(b.size()));
    put8(b, 0);
    put16(b, ink.g0);
    put16(b, ink.g255);
  }
  return b;
}

Bytes encode_area_change(const std::array<uint8_t, 4>& signature, const std::vector<int16_t>& numbers,
                         std::optional<int32_t> sml_flag) {
  Bytes b(16, 0);
  put_signature(b, 4, signature);
  set32(b, 8, 1);
  set32(b, 12, 16);
  if (sml_flag) put32(b, static_cast<uint32_t>(*sml_flag));
  put32(b, static_cast<uint32_t>(numbers.size()));
  const size_t table = b.size();
  b.resize(b.size() + 4 * numbers.size(), 0);
  for (size_t i = 0; i < numbers.size(); ++i) {
    set32(b, table + 4 * i, static_cast<uint32_t>(b.size()));
    put16(b, static_cast<uint16_t>(numbers[i]));
  }
  return b;
}

Bytes encode_rate(const std::vector<RateRow>& rows, uint8_t columns) {
  Bytes b(32, 0);
  std::copy(kRateSignature, kRateSignature + 8, b.begin());
  set16(b, 8, 1);
  b[18] = static_cast<uint8_t>(rows.size());
  b[19] = columns;
  b[20] = 1;
  const size_t row_bytes = 2 + 2 * static_cast<size_t>(columns);
  b.resize(32 + row_bytes * rows.size(), 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    const size_t at = 32 + row_bytes * r;
    set16(b, at, static_cast<uint16_t>(rows[r].key));
    for (size_t c = 0; c < columns && c < rows[r].points.size(); ++c) {
      if (!rows[r].points[c]) continue;
      set16(b, at + 2 + 2 * c, static_cast<uint16_t>(b.size()));
      for (int16_t v : *rows[r].points[c]) put16(b, static_cast<uint16_t>(v));
    }
  }
  return b;
}

Bytes encode_rate_change(const std::vector<RateArea>& areas) {
  const uint32_t n = static_cast<uint32_t>(areas.size());
  Bytes b(16, 0);
  put_signature(b, 4, kRateChangeSignature);
  set32(b, 8, 1);
  set32(b, 12, 16);
  const uint32_t flags_b = 16 + 16;
  const uint32_t flags_c = flags_b + 4 * n;
  const uint32_t flags_d = flags_c + 4 * n;
  put32(b, n);
  put32(b, flags_b);
  put32(b, flags_c);
  put32(b, flags_d);
  for (const RateArea& a : areas) put32(b, static_cast<uint32_t>(a.color_control));
  for (const RateArea& a : areas) put32(b, static_cast<uint32_t>(a.color_base));
  for (const RateArea& a : areas) put32(b, static_cast<uint32_t>(a.precision));
  for (const RateArea& a : areas) put16(b, static_cast<uint16_t>(a.rate));
  return b;
}

Bytes encode_configuration(int16_t version, const std::vector<CfgName>& micro, const std::vector<CfgName>& ink_sets,
                           const std::vector<CfgMode>& modes) {
  Bytes b = {'H', 'L', '<', 'c', 0, 0, 0, 0};
  put16(b, static_cast<uint16_t>(version));
  b.resize(28, 0);
  auto names = [&b](const std::vector<CfgName>& list) {
    put8(b, static_cast<uint32_t>(list.size()));
    for (const CfgName& n : list) {
      put8(b, static_cast<uint32_t>(n.name.size()));
      b.insert(b.end(), n.name.begin(), n.name.end());
      put8(b, n.id);
    }
  };
  set32(b, 16, static_cast<uint32_t>(b.size()));
  names(micro);
  set32(b, 20, static_cast<uint32_t>(b.size()));
  names(ink_sets);
  set32(b, 24, static_cast<uint32_t>(b.size()));
  put8(b, static_cast<uint32_t>(modes.size()));
  const size_t table = b.size();
  b.resize(b.size() + 8 * modes.size(), 0);
  for (size_t i = 0; i < modes.size(); ++i) {
    const CfgMode& m = modes[i];
    b[table + 8 * i] = m.first;
    b[table + 8 * i + 1] = m.second;
    b[table + 8 * i + 2] = m.micro;
    b[table + 8 * i + 3] = m.ink_set;
    set32(b, table + 8 * i + 4, static_cast<uint32_t>(b.size()));
    put8(b, static_cast<uint32_t>(m.rows.size()));
    put8(b, m.per_row);
    for (const auto& row : m.rows) {
      for (size_t j = 0; j < m.per_row; ++j) {
        const uint16_t none = version == 2 ? 255 : 0xFFFF;
        const uint16_t v = j < row.size() ? row[j] : none;
        version == 2 ? put8(b, v) : put16(b, v);
      }
    }
  }
  return b;
}

Bytes encode_plain_dither(const PlainDither& dither) {
  Bytes b(32, 0);
  put_signature(b, 4, kPlainDitherSignature);
  b[8] = 3;
  b[9] = 3;
  set16(b, 10, 32);
  set16(b, 12, dither.width);
  set16(b, 14, dither.height);
  set32(b, 16, 4080);
  b[22] = dither.twelve_bit ? 1 : 2;
  b[23] = dither.twelve_bit ? 4 : 0;
  set16(b, 24, dither.shift);
  b[26] = dither.direction;
  const size_t cells = static_cast<size_t>(dither.width) * dither.height;
  if (!dither.twelve_bit) {
    for (size_t a = 0; a < cells; ++a) put16(b, a < dither.thresholds.size() ? dither.thresholds[a] : 0);
    return b;
  }
  // Two 12-bit cells share three bytes: an even cell in the low 12 bits of
  // the u16 at 3a/2, an odd cell in the high 12 bits of the u16 there.
  b.resize(32 + 3 * cells / 2 + 2, 0);
  for (size_t a = 0; a < cells; ++a) {
    const uint16_t v = (a < dither.thresholds.size() ? dither.thresholds[a] : 0) & 0xFFF;
    const size_t at = 32 + 3 * a / 2;
    if (a % 2 == 0) {
      b[at] = static_cast<uint8_t>(v);
      b[at + 1] = static_cast<uint8_t>((b[at + 1] & 0xF0) | (v >> 8));
    } else {
      b[at] = static_cast<uint8_t>((b[at] & 0x0F) | ((v & 0xF) << 4));
      b[at + 1] = static_cast<uint8_t>(v >> 4);
    }
  }
  return b;
}

Bytes encode_block_dither(const BlockDither& dither) {
  Bytes b(72, 0);
  put_signature(b, 4, kBlockDitherSignature);
  set32(b, 8, 2);
  set32(b, 12, 72);
  set32(b, 16, static_cast<uint32_t>(dither.cells));
  set32(b, 20, static_cast<uint32_t>(dither.block_width));
  set32(b, 24, static_cast<uint32_t>(dither.block_height));
  const int32_t blocks = dither.block_width > 0 && dither.block_height > 0
                             ? (dither.width / dither.block_width) * (dither.height / dither.block_height)
                             : 0;
  set32(b, 28, static_cast<uint32_t>(blocks));
  set32(b, 32, static_cast<uint32_t>(dither.width));
  set32(b, 36, static_cast<uint32_t>(dither.height));
  set32(b, 40, 4080);
  set32(b, 52, static_cast<uint32_t>(dither.shift_h));
  set32(b, 56, static_cast<uint32_t>(dither.shift_v));
  for (size_t i = 0; i < static_cast<size_t>(blocks) * static_cast<size_t>(dither.cells); ++i) {
    put16(b, i < dither.entries.size() ? dither.entries[i] : 0);
  }
  return b;
}

Bytes encode_dither_switch(const std::vector<uint16_t>& numbers, uint8_t layout, uint8_t areas) {
  Bytes b(16, 0);
  put_signature(b, 4, kDitherSwitchSignature);
  b[8] = layout;
  b[9] = static_cast<uint8_t>(numbers.size());
  b[10] = areas;
  if (layout == 2) put32(b, 20);
  for (uint16_t n : numbers) put16(b, n);
  return b;
}

Bytes encode_dither_offset(int32_t format, const std::vector<std::array<uint8_t, 6>>& entries) {
  Bytes b(20, 0);
  put_signature(b, 4, kDitherOffsetSignature);
  set32(b, 8, static_cast<uint32_t>(format));
  set32(b, 12, 20);
  set32(b, 16, static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) b.insert(b.end(), e.begin(), e.end());
  return b;
}

}  // namespace dtf::sdk_resgen

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "sdk/halftone/cmm/profile/icc_tags.h"
#include "sdk/halftone/cmm/profile/icc_types.h"

namespace {

// Bounded big-endian access to one element: a read outside it marks the
// element bad and yields 0, so a decoder can run to its end and be refused
// once, instead of checking every count by hand.
struct ElementBytes {
  const uint8_t* p;
  int64_t size;
  bool ok = true;

  bool has(int64_t at, int64_t n) {
    if (at < 0 || n < 0 || at + n > size) {
      ok = false;
      return false;
    }
    return true;
  }
  uint8_t u8(int64_t at) { return has(at, 1) ? p[at] : 0; }
  uint16_t u16(int64_t at) { return has(at, 2) ? static_cast<uint16_t>((p[at] << 8) | p[at + 1]) : 0; }
  uint32_t u32(int64_t at) { return has(at, 4) ? ismps_sig_of(p + at) : 0; }
  uint64_t u64(int64_t at) { return (static_cast<uint64_t>(u32(at)) << 32) | u32(at + 4); }
  uint32_t raw32(int64_t at) {  // as stored
    uint32_t v = 0;
    if (has(at, 4)) std::memcpy(&v, p + at, 4);
    return v;
  }
  ISMPS_Fixed fixed(int64_t at) { return ISMPS_Fixed{static_cast<int16_t>(u16(at)), u16(at + 2)}; }
  icc_XYZNumber xyz(int64_t at) { return icc_XYZNumber{fixed(at), fixed(at + 4), fixed(at + 8)}; }
  void copy(void* to, int64_t at, int64_t n) {
    if (n > 0 && has(at, n)) std::memcpy(to, p + at, static_cast<size_t>(n));
  }
  ElementBytes from(int64_t at) {  // the bytes from at to the end
    if (at < 0 || at > size) {
      ok = false;
      return ElementBytes{p, 0, false};
    }
    return ElementBytes{p + at, size - at};
  }
};

constexpr int64_t kMaxRecord = std::numeric_limits<int32_t>::max() - kIsmpsTagDetailHead - 64;

// Lays out a record: in the measuring pass every piece gets a scratch block
// of its own (so the decoder can write freely) and only the size counts; in
// the filling pass pieces are carved from the caller's record in the same
// order, on 8-byte boundaries.
class RecordBuilder {
 public:
  explicit RecordBuilder(uint8_t* target) : target_(target) {}
  ~RecordBuilder() {
    for (void* p : scratch_) std::free(p);
  }
  RecordBuilder(const RecordBuilder&) = delete;
  RecordBuilder& operator=(const RecordBuilder&) = delete;

  void* take(int64_t bytes) {
    if (failed_ || bytes < 0 || bytes > kMaxRecord - used_) {
      failed_ = true;
      return nullptr;
    }
    const int64_t at = used_;
    used_ += (bytes + 7) / 8 * 8;
    if (target_ != nullptr) return target_ + at;
    void* p = std::calloc(1, static_cast<size_t>(bytes == 0 ? 1 : bytes));
    if (p == nullptr) {
      failed_ = true;
      return nullptr;
    }
    scratch_.push_back(p);
    return p;
  }
  template <class T>
  T* make(int64_t count = 1) {
    if (count < 0 || count > kMaxRecord / static_cast<int64_t>(sizeof(T))) {
      failed_ = true;
      return nullptr;
    }
    return static_cast<T*>(take(count * static_cast<int64_t>(sizeof(T))));
  }
  bool failed() const { return failed_; }
  int64_t used() const { return used_; }

 private:
  uint8_t* target_;
  std::vector<void*> scratch_;
  int64_t used_ = 0;
  bool failed_ = false;
};

struct Ctx {
  ElementBytes in;
  RecordBuilder& out;
  const ISMPS_ProfileHeader* header;
  ISMPS_Notices* notices;  // null while measuring
  bool good() const { return in.ok && !out.failed(); }
};

void notice(Ctx& c, int32_t code) {
  if (c.notices != nullptr && c.notices->count <= 6) c.notices->codes[c.notices->count++] = code;
}

template <class T>
T* head(Ctx& c) {
  T* r = c.out.make<T>();
  if (r != nullptr) std::memcpy(r, c.in.p, sizeof(ISMPS_TypeHead));
  return r;
}

// Runs a decoder on an element after the checks every reader shares: the
// element holds its type's fixed part, and starts with its type signature.
using Decoder = bool (*)(Ctx&);
int32_t run(const char* signature, int32_t fixedPart, Decoder decode, const ISMPS_ProfileHeader* header,
            const uint8_t* bytes, int32_t size, void* record, ISMPS_Notices* notices) {
  if (bytes == nullptr || size < fixedPart || size < 8) return -1;
  if (std::memcmp(bytes, signature, 4) != 0) return -1;
  RecordBuilder out(static_cast<uint8_t*>(record));
  Ctx c{ElementBytes{bytes, size}, out, header, record != nullptr ? notices : nullptr};
  if (!decode(c) || !c.good()) return -1;
  return static_cast<int32_t>(out.used());
}

// Gamma above 3.0 as a u8Fixed8 entry is above 768.
constexpr uint16_t kSteepCurveEntry = 768;

bool decode_curve(Ctx& c) {
  auto* r = head<icc_curve>(c);
  const uint32_t count = c.in.u32(8);
  if (!c.in.has(12, 2 * static_cast<int64_t>(count))) return false;
  auto* entries = c.out.make<uint16_t>(count);
  if (r == nullptr || entries == nullptr) return false;
  r->count = count;
  r->entries = count > 0 ? entries : nullptr;
  for (uint32_t i = 0; i < count; ++i) entries[i] = c.in.u16(12 + 2 * static_cast<int64_t>(i));
  if (count == 1 && entries[0] > kSteepCurveEntry) notice(c, ISMPS_NOTICE_STEEP_GAMMA);
  return true;
}

int32_t parametric_count(int32_t functionType, int64_t size) {
  static const int32_t counts[] = {1, 3, 4, 5, 7};
  if (functionType >= 0 && functionType <= 4) return counts[functionType];
  return static_cast<int32_t>((size - 12) / 4);
}

bool decode_parametric(Ctx& c) {
  auto* r = head<icc_parametric_curve>(c);
  const int32_t type = c.in.u16(8);
  const int32_t n = parametric_count(type, c.in.size);
  if (!c.in.has(12, 4 * static_cast<int64_t>(n))) return false;
  auto* params = c.out.make<ISMPS_Fixed>(n);
  if (r == nullptr || params == nullptr) return false;
  r->functionType = type;
  r->reserved = c.in.u16(10);
  r->parameterCount = n;
  r->parameters = params;
  for (int32_t i = 0; i < n; ++i) params[i] = c.in.fixed(12 + 4 * i);
  if (type == 0 && params[0].integer >= 3) notice(c, ISMPS_NOTICE_STEEP_GAMMA);
  return true;
}

// grid^inputs x outputs, or -1 when it exceeds limit.
int64_t clut_count(uint32_t grid, uint32_t inputs, uint32_t outputs, int64_t limit) {
  int64_t n = outputs;
  for (uint32_t i = 0; i < inputs; ++i) {
    n *= grid;
    if (n > limit) return -1;
  }
  return n;
}

template <class Lut, class Value>
Lut* decode_lut(Ctx& c, int64_t tablesAt, int64_t inEntries, int64_t outEntries) {
  auto* r = head<Lut>(c);
  const uint8_t inputs = c.in.u8(8);
  const uint8_t outputs = c.in.u8(9);
  const uint8_t grid = c.in.u8(10);
  const int64_t width = sizeof(Value);
  const int64_t clut = clut_count(grid, inputs, outputs, c.in.size);
  if (clut < 0) return nullptr;
  const int64_t inCount = inEntries * inputs;
  const int64_t outCount = outEntries * outputs;
  if (!c.in.has(tablesAt, width * (inCount + clut + outCount))) return nullptr;
  auto* data = c.out.make<Value>(inCount + clut + outCount);
  if (r == nullptr || data == nullptr) return nullptr;
  r->inputs = inputs;
  r->outputs = outputs;
  r->gridPoints = grid;
  r->padding = c.in.u8(11);
  for (int i = 0; i < 9; ++i) r->matrix[i] = c.in.fixed(12 + 4 * i);
  for (int64_t i = 0; i < inCount + clut + outCount; ++i) {
    data[i] = static_cast<Value>(width == 1 ? c.in.u8(tablesAt + i) : c.in.u16(tablesAt + 2 * i));
  }
  r->inputTables = data;
  r->clut = data + inCount;
  r->outputTables = data + inCount + clut;
  return r;
}

bool decode_lut8(Ctx& c) { return decode_lut<icc_lut8, uint8_t>(c, 48, 256, 256) != nullptr; }

bool decode_lut16(Ctx& c) {
  const uint16_t n = c.in.u16(48);
  const uint16_t m = c.in.u16(50);
  icc_lut16* r = decode_lut<icc_lut16, uint16_t>(c, 52, n, m);
  if (r == nullptr) return false;
  r->inputEntries = n;
  r->outputEntries = m;
  return true;
}

// ---- "mAB " / "mBA " ----------------------------------------------------------

int32_t read_lutCurve(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                      ISMPS_Notices* notices);

// Decodes one curve set of count curves starting at offset; null on failure.
icc_lut_curve** decode_curve_set(Ctx& c, uint32_t offset, int32_t count) {
  auto** set = c.out.make<icc_lut_curve*>(count);
  if (set == nullptr) return nullptr;
  int64_t at = offset;
  for (int32_t i = 0; i < count; ++i) {
    ElementBytes curve = c.in.from(at);
    if (!curve.ok || curve.size > std::numeric_limits<int32_t>::max()) return nullptr;
    const auto curveSize = static_cast<int32_t>(curve.size);
    const int32_t fileSize = getTagSize_lutCurve(curve.p, curveSize);
    const int32_t recordSize = read_lutCurve(c.header, curve.p, curveSize, nullptr, nullptr);
    if (fileSize < 0 || fileSize > curveSize || recordSize < 0) return nullptr;
    auto* piece = static_cast<uint8_t*>(c.out.take(recordSize));
    if (piece == nullptr) return nullptr;
    // The curve's own pieces lie inside its record block.
    if (read_lutCurve(c.header, curve.p, fileSize, piece, c.notices) < 0) return nullptr;
    set[i] = reinterpret_cast<icc_lut_curve*>(piece);
    at += (fileSize + 3) / 4 * 4;
  }
  return set;
}

bool decode_lutAB(Ctx& c, bool aToB) {
  auto* r = head<icc_lutAB>(c);
  if (r == nullptr) return false;
  r->inputs = c.in.u8(8);
  r->outputs = c.in.u8(9);
  r->reserved = c.in.u16(10);
  r->offsetB = c.in.u32(12);
  r->offsetMatrix = c.in.u32(16);
  r->offsetM = c.in.u32(20);
  r->offsetClut = c.in.u32(24);
  r->offsetA = c.in.u32(28);
  const int32_t aCount = aToB ? r->inputs : r->outputs;
  const int32_t mbCount = aToB ? r->outputs : r->inputs;
  if (r->offsetA != 0 && (r->aCurves = decode_curve_set(c, r->offsetA, aCount)) == nullptr) return false;
  if (r->offsetMatrix != 0) {
    r->matrix = c.out.make<icc_lut_matrix>();
    if (r->matrix == nullptr || !c.in.has(r->offsetMatrix, 48)) return false;
    for (int i = 0; i < 12; ++i) r->matrix->values[i] = c.in.fixed(static_cast<int64_t>(r->offsetMatrix) + 4 * i);
  }
  if (r->offsetM != 0 && (r->mCurves = decode_curve_set(c, r->offsetM, mbCount)) == nullptr) return false;
  if (r->offsetClut != 0) {
    const int64_t at = r->offsetClut;
    auto* clut = c.out.make<icc_lut_clut>();
    if (clut == nullptr || !c.in.has(at, 20)) return false;
    int64_t values = r->outputs;
    for (int i = 0; i < 16; ++i) {
      clut->gridPoints[i] = c.in.u8(at + i);
      values *= clut->gridPoints[i] == 0 ? 1 : clut->gridPoints[i];
      if (values > c.in.size) return false;
    }
    clut->precision = c.in.u8(at + 16);
    for (int i = 0; i < 3; ++i) clut->padding[i] = c.in.u8(at + 17 + i);
    if (clut->precision != 1 && clut->precision != 2) return false;
    const int64_t bytes = values * clut->precision;
    if (!c.in.has(at + 20, bytes)) return false;
    clut->valueBytes = static_cast<int32_t>(bytes);
    if (clut->precision == 1) {
      clut->bytes8 = c.out.make<uint8_t>(bytes);
      if (clut->bytes8 == nullptr) return false;
      c.in.copy(clut->bytes8, at + 20, bytes);
    } else {
      clut->values16 = c.out.make<uint16_t>(values);
      if (clut->values16 == nullptr) return false;
      for (int64_t i = 0; i < values; ++i) clut->values16[i] = c.in.u16(at + 20 + 2 * i);
    }
    r->clut = clut;
  }
  if (r->offsetB != 0 && (r->bCurves = decode_curve_set(c, r->offsetB, mbCount)) == nullptr) return false;
  if (aToB) {
    void* order[5] = {r->aCurves, r->clut, r->mCurves, r->matrix, r->bCurves};
    std::memcpy(r->pointers, order, sizeof order);
  } else {
    void* order[5] = {r->bCurves, r->matrix, r->mCurves, r->clut, r->aCurves};
    std::memcpy(r->pointers, order, sizeof order);
  }
  return true;
}

bool decode_lutAtoB(Ctx& c) { return decode_lutAB(c, true); }
bool decode_lutBtoA(Ctx& c) { return decode_lutAB(c, false); }

// ---- the other consumed types ---------------------------------------------------

bool decode_XYZ(Ctx& c) {
  auto* r = head<icc_XYZ>(c);
  const auto count = static_cast<int32_t>((c.in.size - 8) / 12);
  auto* values = c.out.make<icc_XYZNumber>(count);
  if (r == nullptr || values == nullptr) return false;
  r->count = count;
  r->values = values;
  for (int32_t i = 0; i < count; ++i) values[i] = c.in.xyz(8 + 12 * static_cast<int64_t>(i));
  return true;
}

bool decode_grdi(Ctx& c) {
  auto* r = head<icc_grdi>(c);
  const uint16_t count = c.in.u16(12);
  if (!c.in.has(14, 2 * static_cast<int64_t>(count))) return false;
  auto* values = c.out.make<uint16_t>(count);
  if (r == nullptr || values == nullptr) return false;
  r->first = c.in.u16(8);
  r->second = c.in.u16(10);
  r->count = count;
  r->values = values;
  for (int32_t i = 0; i < count; ++i) values[i] = c.in.u16(14 + 2 * i);
  return true;
}

bool decode_tbbp(Ctx& c) {
  auto* r = head<icc_before_black_point>(c);
  if (r == nullptr) return false;
  for (int i = 0; i < 24; ++i) r->values[i] = c.in.fixed(8 + 4 * i);
  return true;
}

// ---- types decoded for completeness -----------------------------------------------

bool decode_chromaticity(Ctx& c) {
  auto* r = head<icc_chromaticity>(c);
  const uint16_t channels = c.in.u16(8);
  if (!c.in.has(12, 8 * static_cast<int64_t>(channels))) return false;
  auto* xy = c.out.make<ISMPS_Fixed>(2 * static_cast<int64_t>(channels));
  if (r == nullptr || xy == nullptr) return false;
  r->channels = channels;
  r->colorantType = c.in.u16(10);
  r->xy = xy;
  for (int32_t i = 0; i < 2 * channels; ++i) xy[i] = c.in.fixed(12 + 4 * i);
  return true;
}

bool counted_bytes(Ctx& c, int64_t at, int64_t count, uint32_t flag) {
  auto* r = head<icc_counted_bytes>(c);
  if (count < 0 || !c.in.has(at, count)) return false;
  auto* bytes = c.out.make<uint8_t>(count);
  if (r == nullptr || bytes == nullptr) return false;
  r->flag = flag;
  r->count = static_cast<int32_t>(count);
  r->bytes = bytes;
  c.in.copy(bytes, at, count);
  return true;
}

bool decode_colorant_order(Ctx& c) { return counted_bytes(c, 12, c.in.u32(8), 0); }
bool decode_data(Ctx& c) { return counted_bytes(c, 12, c.in.size - 12, c.in.u32(8)); }
bool decode_text(Ctx& c) { return counted_bytes(c, 8, c.in.size - 8, 0); }
bool decode_uint8_array(Ctx& c) { return counted_bytes(c, 8, c.in.size - 8, 0); }

bool decode_colorant_table(Ctx& c) {
  auto* r = head<icc_colorant_table>(c);
  const uint32_t count = c.in.u32(8);
  if (!c.in.has(12, 38 * static_cast<int64_t>(count))) return false;
  auto* colorants = c.out.make<icc_colorant>(count);
  if (r == nullptr || colorants == nullptr) return false;
  r->count = count;
  r->colorants = colorants;
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t at = 12 + 38 * static_cast<int64_t>(i);
    c.in.copy(colorants[i].name, at, 32);
    for (int k = 0; k < 3; ++k) colorants[i].pcs[k] = c.in.u16(at + 32 + 2 * k);
  }
  return true;
}

// A 32-bit count followed by that many characters; advances at.
icc_counted_text* counted_text(Ctx& c, int64_t& at) {
  const uint32_t length = c.in.u32(at);
  if (!c.in.has(at + 4, length)) return nullptr;
  auto* t = c.out.make<icc_counted_text>();
  char* text = c.out.make<char>(static_cast<int64_t>(length) + 1);
  if (t == nullptr || text == nullptr) return nullptr;
  t->length = static_cast<int32_t>(length);
  t->text = text;
  c.in.copy(text, at + 4, length);
  at += 4 + static_cast<int64_t>(length);
  return t;
}

bool decode_crd_info(Ctx& c) {
  auto* r = head<icc_crd_info>(c);
  if (r == nullptr) return false;
  int64_t at = 8;
  icc_counted_text* product = counted_text(c, at);
  if (product == nullptr) return false;
  r->productLength = product->length;
  r->product = product->text;
  for (auto& crd : r->crd) {
    if ((crd = counted_text(c, at)) == nullptr) return false;
  }
  return true;
}

bool decode_date_time(Ctx& c) {
  auto* r = head<icc_date_time>(c);
  if (r == nullptr) return false;
  for (int i = 0; i < 6; ++i) r->values[i] = c.in.u16(8 + 2 * i);
  return true;
}

// Each nested list entry takes at least minBytes of the element, which
// bounds every count by the element's size before anything is allocated.
bool count_fits(Ctx& c, int64_t at, uint32_t count, int64_t minBytes) { return c.in.has(at, count * minBytes); }

bool decode_device_settings(Ctx& c) {
  auto* r = head<icc_device_settings>(c);
  const uint32_t platforms = c.in.u32(8);
  if (r == nullptr || !count_fits(c, 12, platforms, 12)) return false;
  r->platformCount = platforms;
  r->platforms = c.out.make<icc_device_platform*>(platforms);
  if (r->platforms == nullptr) return false;
  int64_t at = 12;
  for (uint32_t p = 0; p < platforms; ++p) {
    auto* platform = c.out.make<icc_device_platform>();
    if (platform == nullptr) return false;
    platform->platform = c.in.raw32(at);
    platform->size = c.in.u32(at + 4);
    platform->combinationCount = c.in.u32(at + 8);
    if (!count_fits(c, at + 12, platform->combinationCount, 8)) return false;
    platform->combinations = c.out.make<icc_device_combination*>(platform->combinationCount);
    if (platform->combinations == nullptr) return false;
    int64_t cat = at + 12;
    for (uint32_t k = 0; k < platform->combinationCount; ++k) {
      auto* combination = c.out.make<icc_device_combination>();
      if (combination == nullptr) return false;
      combination->settingCount = c.in.u32(cat + 4);
      if (!count_fits(c, cat + 8, combination->settingCount, 12)) return false;
      combination->settings = c.out.make<icc_device_setting*>(combination->settingCount);
      if (combination->settings == nullptr) return false;
      int64_t sat = cat + 8;
      for (uint32_t s = 0; s < combination->settingCount; ++s) {
        auto* setting = c.out.make<icc_device_setting>();
        if (setting == nullptr) return false;
        setting->signature = c.in.raw32(sat);
        setting->valueSize = c.in.u32(sat + 4);
        setting->valueCount = c.in.u32(sat + 8);
        const int64_t bytes = static_cast<int64_t>(setting->valueSize) * setting->valueCount;
        if (!c.in.has(sat + 12, bytes)) return false;
        setting->values = c.out.make<uint8_t>(bytes);
        if (setting->values == nullptr) return false;
        c.in.copy(setting->values, sat + 12, bytes);
        combination->settings[s] = setting;
        sat += 12 + bytes;
      }
      platform->combinations[k] = combination;
      cat = sat;
    }
    r->platforms[p] = platform;
    at = cat;
  }
  return true;
}

bool decode_measurement(Ctx& c) {
  auto* r = head<icc_measurement>(c);
  if (r == nullptr) return false;
  r->observer = c.in.u32(8);
  r->backing = c.in.xyz(12);
  r->geometry = c.in.u32(24);
  r->flare = c.in.fixed(28);
  r->illuminant = c.in.u32(32);
  return true;
}

bool decode_mluc(Ctx& c) {
  auto* r = head<icc_mluc>(c);
  const uint32_t count = c.in.u32(8);
  const uint32_t recordSize = c.in.u32(12);
  if (r == nullptr || (count > 0 && recordSize < 12) || !count_fits(c, 16, count, recordSize)) return false;
  r->recordCount = count;
  r->recordSize = recordSize;
  r->records = c.out.make<icc_mluc_record*>(count);
  if (r->records == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t at = 16 + static_cast<int64_t>(i) * recordSize;
    auto* record = c.out.make<icc_mluc_record>();
    if (record == nullptr) return false;
    record->language = c.in.u16(at);
    record->country = c.in.u16(at + 2);
    const uint32_t length = c.in.u32(at + 4);
    const uint32_t offset = c.in.u32(at + 8);
    if (!c.in.has(offset, length)) return false;
    record->byteLength = static_cast<int32_t>(length);
    record->text = c.out.make<uint16_t>(length / 2 + 1);
    if (record->text == nullptr) return false;
    for (uint32_t k = 0; k < length / 2; ++k) record->text[k] = c.in.u16(static_cast<int64_t>(offset) + 2 * k);
    r->records[i] = record;
  }
  return true;
}

const icc_colour_space kColourSpaces[] = {
    {{'X', 'Y', 'Z', ' '}, 3, "CIE XYZ"},    {{'L', 'a', 'b', ' '}, 3, "CIE L*a*b*"}, {{'L', 'u', 'v', ' '}, 3, "Luv"},
    {{'Y', 'C', 'b', 'r'}, 3, "YCbCr"},      {{'Y', 'x', 'y', ' '}, 3, "Yxy"},        {{'R', 'G', 'B', ' '}, 3, "RGB"},
    {{'G', 'R', 'A', 'Y'}, 1, "Gray-scale"}, {{'H', 'S', 'V', ' '}, 3, "HSV"},        {{'H', 'L', 'S', ' '}, 3, "HLS"},
    {{'C', 'M', 'Y', 'K'}, 4, "CMYK"},       {{'C', 'M', 'Y', ' '}, 3, "CMY"},        {{'2', 'C', 'L', 'R'}, 2, "2-colour"},
    {{'3', 'C', 'L', 'R'}, 3, "3-colour"},   {{'4', 'C', 'L', 'R'}, 4, "4-colour"},   {{'5', 'C', 'L', 'R'}, 5, "5-colour"},
    {{'6', 'C', 'L', 'R'}, 6, "6-colour"},   {{'7', 'C', 'L', 'R'}, 7, "7-colour"},   {{'8', 'C', 'L', 'R'}, 8, "8-colour"},
    {{'9', 'C', 'L', 'R'}, 9, "9-colour"},   {{'A', 'C', 'L', 'R'}, 10, "10-colour"}, {{'B', 'C', 'L', 'R'}, 11, "11-colour"},
    {{'C', 'C', 'L', 'R'}, 12, "12-colour"}, {{'D', 'C', 'L', 'R'}, 13, "13-colour"}, {{'E', 'C', 'L', 'R'}, 14, "14-colour"},
    {{'F', 'C', 'L', 'R'}, 15, "15-colour"},
};

// Length of the NUL-terminated string at at, stopping at the element's end.
int64_t scan_string(const ElementBytes& in, int64_t at) {
  int64_t n = 0;
  while (at + n < in.size && in.p[at + n] != 0) ++n;
  return n;
}

bool decode_named_color(Ctx& c) {
  auto* r = head<icc_named_color>(c);
  if (r == nullptr) return false;
  r->vendorFlag = c.in.u32(8);
  const uint32_t count = c.in.u32(12);
  const icc_colour_space* space = c.header != nullptr ? find_colour_space(c.header->colourSpace) : nullptr;
  const int32_t coordinates = space != nullptr ? space->channels : 3;
  // Every colour takes at least its name's NUL and its coordinates.
  if (!count_fits(c, 16, count, 1 + coordinates)) return false;
  r->count = count;
  r->coordinateCount = coordinates;
  const int64_t rest = c.in.size - 16;
  r->copy = c.out.make<uint8_t>(rest + 1);
  r->names = c.out.make<char*>(count);
  r->coordinates = c.out.make<uint8_t*>(count);
  if (r->copy == nullptr || r->names == nullptr || r->coordinates == nullptr) return false;
  c.in.copy(r->copy, 16, rest);
  int64_t at = 16;
  auto string_at = [&](int64_t& pos) -> char* {
    const int64_t n = scan_string(c.in, pos);
    char* s = reinterpret_cast<char*>(r->copy + (pos - 16));
    pos += n + 1;
    return s;
  };
  r->prefix = string_at(at);
  r->suffix = string_at(at);
  for (uint32_t i = 0; i < count; ++i) {
    r->names[i] = string_at(at);
    if (!c.in.has(at, coordinates)) return false;
    r->coordinates[i] = r->copy + (at - 16);
    at += coordinates;
  }
  // The strings end inside the copy: its last byte is the zero it was given.
  return at <= c.in.size + 1;
}

bool decode_named_color2(Ctx& c) {
  auto* r = head<icc_named_color2>(c);
  if (r == nullptr) return false;
  r->vendorFlags = c.in.u32(8);
  r->count = c.in.u32(12);
  r->deviceCount = c.in.u32(16);
  c.in.copy(r->prefix, 20, 32);
  c.in.copy(r->suffix, 52, 32);
  if (r->deviceCount > 15) return false;
  const int64_t each = 38 + 2 * static_cast<int64_t>(r->deviceCount);
  if (!count_fits(c, 84, r->count, each)) return false;
  r->colours = c.out.make<icc_named_color2_entry*>(r->count);
  if (r->colours == nullptr) return false;
  for (uint32_t i = 0; i < r->count; ++i) {
    const int64_t at = 84 + each * i;
    auto* colour = c.out.make<icc_named_color2_entry>();
    auto* device = c.out.make<uint16_t>(r->deviceCount);
    if (colour == nullptr || device == nullptr) return false;
    c.in.copy(colour->root, at, 32);
    for (int k = 0; k < 3; ++k) colour->pcs[k] = c.in.u16(at + 32 + 2 * k);
    for (uint32_t k = 0; k < r->deviceCount; ++k) device[k] = c.in.u16(at + 38 + 2 * k);
    colour->device = device;
    r->colours[i] = colour;
  }
  return true;
}

bool decode_text_description(Ctx& c);

bool decode_response_curves(Ctx& c) {
  auto* r = head<icc_response_curve_set>(c);
  if (r == nullptr) return false;
  r->channels = c.in.u16(8);
  r->setCount = c.in.u16(10);
  if (!count_fits(c, 12, r->setCount, 4)) return false;
  r->sets = c.out.make<icc_response_set*>(r->setCount);
  if (r->sets == nullptr) return false;
  const int64_t channels = r->channels;
  for (uint32_t s = 0; s < r->setCount; ++s) {
    const int64_t at = c.in.u32(12 + 4 * static_cast<int64_t>(s));
    if (!c.in.has(at, 4 + 16 * channels)) return false;
    auto* set = c.out.make<icc_response_set>();
    auto* counts = c.out.make<uint32_t>(channels);
    auto* xyz = c.out.make<icc_XYZNumber>(channels);
    auto* points = c.out.make<icc_response_point*>(channels);
    if (set == nullptr || counts == nullptr || xyz == nullptr || points == nullptr) return false;
    set->unit = c.in.raw32(at);
    int64_t total = 0;
    for (int64_t k = 0; k < channels; ++k) {
      counts[k] = c.in.u32(at + 4 + 4 * k);
      total += counts[k];
      xyz[k] = c.in.xyz(at + 4 + 4 * channels + 12 * k);
    }
    int64_t pat = at + 4 + 16 * channels;
    if (!c.in.has(pat, 8 * total)) return false;
    for (int64_t k = 0; k < channels; ++k) {
      auto* list = c.out.make<icc_response_point>(counts[k]);
      if (list == nullptr) return false;
      for (uint32_t i = 0; i < counts[k]; ++i, pat += 8) {
        list[i] = icc_response_point{c.in.u16(pat), c.in.u16(pat + 2), c.in.fixed(pat + 4)};
      }
      points[k] = list;
    }
    set->counts = counts;
    set->xyz = xyz;
    set->points = points;
    r->sets[s] = set;
  }
  return true;
}

bool decode_fixed_array(Ctx& c) {
  auto* r = head<icc_fixed_array>(c);
  const auto count = static_cast<int32_t>((c.in.size - 8) / 4);
  auto* values = c.out.make<ISMPS_Fixed>(count);
  if (r == nullptr || values == nullptr) return false;
  r->count = count;
  r->values = values;
  for (int32_t i = 0; i < count; ++i) values[i] = c.in.fixed(8 + 4 * static_cast<int64_t>(i));
  return true;
}

bool decode_screening(Ctx& c) {
  auto* r = head<icc_screening>(c);
  if (r == nullptr) return false;
  r->flags = c.in.u32(8);
  r->channels = c.in.u32(12);
  if (!count_fits(c, 16, r->channels, 12)) return false;
  r->channel = c.out.make<icc_screening_channel>(r->channels);
  if (r->channel == nullptr) return false;
  for (uint32_t i = 0; i < r->channels; ++i) {
    const int64_t at = 16 + 12 * static_cast<int64_t>(i);
    r->channel[i] = icc_screening_channel{c.in.fixed(at), c.in.fixed(at + 4), c.in.u32(at + 8)};
  }
  return true;
}

bool decode_signature(Ctx& c) {
  auto* r = head<icc_signature>(c);
  if (r == nullptr) return false;
  r->signature = c.in.raw32(8);
  return true;
}

bool decode_ucrbg(Ctx& c) {
  auto* r = head<icc_ucrbg>(c);
  if (r == nullptr) return false;
  r->ucrCount = c.in.u32(8);
  if (!c.in.has(12, 2 * static_cast<int64_t>(r->ucrCount))) return false;
  const int64_t bgAt = 12 + 2 * static_cast<int64_t>(r->ucrCount);
  r->bgCount = c.in.u32(bgAt);
  if (!c.in.has(bgAt + 4, 2 * static_cast<int64_t>(r->bgCount))) return false;
  const int64_t descAt = bgAt + 4 + 2 * static_cast<int64_t>(r->bgCount);
  r->ucr = c.out.make<uint16_t>(r->ucrCount);
  r->bg = c.out.make<uint16_t>(r->bgCount);
  if (r->ucr == nullptr || r->bg == nullptr) return false;
  for (uint32_t i = 0; i < r->ucrCount; ++i) r->ucr[i] = c.in.u16(12 + 2 * static_cast<int64_t>(i));
  for (uint32_t i = 0; i < r->bgCount; ++i) r->bg[i] = c.in.u16(bgAt + 4 + 2 * static_cast<int64_t>(i));
  // The description runs up to and including the element's last zero byte.
  int64_t end = c.in.size;
  while (end > descAt && c.in.p[end - 1] != 0) --end;
  r->descriptionLength = static_cast<int32_t>(end - descAt);
  r->description = c.out.make<char>(r->descriptionLength + 1);
  if (r->description == nullptr) return false;
  c.in.copy(r->description, descAt, r->descriptionLength);
  return true;
}

template <class T>
bool decode_uint_array(Ctx& c) {
  auto* r = head<icc_uint_array>(c);
  const auto count = static_cast<int32_t>((c.in.size - 8) / static_cast<int64_t>(sizeof(T)));
  auto* values = c.out.make<T>(count);
  if (r == nullptr || values == nullptr) return false;
  r->count = count;
  r->values = values;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t at = 8 + static_cast<int64_t>(sizeof(T)) * i;
    if constexpr (sizeof(T) == 2) {
      values[i] = c.in.u16(at);
    } else if constexpr (sizeof(T) == 4) {
      values[i] = c.in.u32(at);
    } else {
      values[i] = c.in.u64(at);
    }
  }
  return true;
}

bool decode_viewing_conditions(Ctx& c) {
  auto* r = head<icc_viewing_conditions>(c);
  if (r == nullptr) return false;
  r->illuminant = c.in.xyz(8);
  r->surround = c.in.xyz(20);
  r->illuminantType = c.in.raw32(32);
  return true;
}

constexpr int32_t kMacDescriptionBytes = 67;

bool decode_text_description(Ctx& c) {
  auto* r = head<icc_text_description>(c);
  if (r == nullptr) return false;
  const uint32_t ascii = c.in.u32(8);
  if (ascii >= c.in.size || !c.in.has(12, ascii)) return false;
  const int64_t langAt = 12 + static_cast<int64_t>(ascii);
  const uint32_t unicode = c.in.u32(langAt + 4);
  if (unicode >= c.in.size || !c.in.has(langAt + 8, 2 * static_cast<int64_t>(unicode))) return false;
  r->asciiLength = static_cast<int32_t>(ascii);
  r->ascii = c.out.make<char>(static_cast<int64_t>(ascii) + 1);
  r->unicode = c.out.make<uint16_t>(static_cast<int64_t>(unicode) + 1);
  if (r->ascii == nullptr || r->unicode == nullptr) return false;
  c.in.copy(r->ascii, 12, ascii);
  if (ascii > 0 && c.in.p[12 + ascii - 1] != 0) notice(c, ISMPS_NOTICE_UNTERMINATED_TEXT);
  r->language = c.in.u32(langAt);
  if ((r->language & 0xFF) == 0 || (r->language & 0xFF00) == 0) notice(c, ISMPS_NOTICE_NO_LANGUAGE);
  r->unicodeCount = static_cast<int32_t>(unicode);
  for (uint32_t i = 0; i < unicode; ++i) r->unicode[i] = c.in.u16(langAt + 8 + 2 * static_cast<int64_t>(i));
  // The ScriptCode part is optional at the very end of real profiles.
  const int64_t scriptAt = langAt + 8 + 2 * static_cast<int64_t>(unicode);
  if (scriptAt + 3 <= c.in.size) {
    r->scriptCode = c.in.u16(scriptAt);
    r->scriptCount = c.in.u8(scriptAt + 2);
  }
  const int64_t macAt = scriptAt + 3;
  const int64_t left = c.in.size - macAt;
  r->macLength = static_cast<int32_t>(left <= 0 ? 0 : (left < kMacDescriptionBytes ? left : kMacDescriptionBytes));
  r->mac = c.out.make<uint8_t>(kMacDescriptionBytes);
  if (r->mac == nullptr) return false;
  c.in.copy(r->mac, macAt, r->macLength);
  return true;
}

int32_t read_profileSequenceDescriptionText(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size,
                                            void* record, ISMPS_Notices* notices);

// Writers differ on whether a text inside "pseq" is padded to 4 bytes: the
// next text starts right after this one unless only the padded place holds
// a text signature.
int64_t next_sequence_text(const ElementBytes& in, int64_t at) {
  auto is_text = [&](int64_t pos) {
    return pos + 4 <= in.size && (std::memcmp(in.p + pos, "desc", 4) == 0 || std::memcmp(in.p + pos, "mluc", 4) == 0);
  };
  const int64_t padded = (at + 3) / 4 * 4;
  return !is_text(at) && is_text(padded) ? padded : at;
}

bool decode_profile_sequence(Ctx& c) {
  auto* r = head<icc_profile_sequence>(c);
  if (r == nullptr) return false;
  r->count = c.in.u32(8);
  // Each description takes at least its 20 fixed bytes and two 12-byte texts.
  if (!count_fits(c, 12, r->count, 44)) return false;
  r->descriptions = c.out.make<icc_profile_description*>(r->count);
  if (r->descriptions == nullptr) return false;
  int64_t at = 12;
  for (uint32_t i = 0; i < r->count; ++i) {
    auto* d = c.out.make<icc_profile_description>();
    if (d == nullptr || !c.in.has(at, 20)) return false;
    d->manufacturer = c.in.raw32(at);
    d->model = c.in.raw32(at + 4);
    c.in.copy(d->attributes, at + 8, 8);
    d->technology = c.in.raw32(at + 16);
    at += 20;
    for (ISMPS_TypeHead** text : {&d->manufacturerText, &d->modelText}) {
      ElementBytes rest = c.in.from(at);
      if (!rest.ok) return false;
      const auto restSize = static_cast<int32_t>(rest.size);
      const int32_t fileSize = getTagSize_profileSequenceDescriptionText(rest.p, restSize);
      const int32_t recordSize = read_profileSequenceDescriptionText(c.header, rest.p, restSize, nullptr, nullptr);
      if (fileSize <= 0 || fileSize > restSize || recordSize < 0) return false;
      auto* piece = static_cast<uint8_t*>(c.out.take(recordSize));
      if (piece == nullptr || read_profileSequenceDescriptionText(c.header, rest.p, restSize, piece, c.notices) < 0)
        return false;
      *text = reinterpret_cast<ISMPS_TypeHead*>(piece);
      at = next_sequence_text(c.in, at + fileSize);
    }
    r->descriptions[i] = d;
  }
  return true;
}

#define ISMPS_READER(name, signature, fixedPart, decoder)                                                  \
  int32_t name(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,       \
               ISMPS_Notices* notices) {                                                                  \
    return run(signature, fixedPart, decoder, header, bytes, size, record, notices);                      \
  }

}  // namespace

// The fixed part of each type: signature, reserved bytes and the fields
// that come before any counted data.
ISMPS_READER(read_chromaticityType, "chrm", 12, decode_chromaticity)
ISMPS_READER(read_colorantOrderType, "clro", 12, decode_colorant_order)
ISMPS_READER(read_colorantTableType, "clrt", 12, decode_colorant_table)
ISMPS_READER(read_crdInfoType, "crdi", 12, decode_crd_info)
ISMPS_READER(read_curveType, "curv", 12, decode_curve)
ISMPS_READER(read_dataType, "data", 12, decode_data)
ISMPS_READER(read_dateTimeType, "dtim", 20, decode_date_time)
ISMPS_READER(read_deviceSettingsType, "devs", 12, decode_device_settings)
ISMPS_READER(read_lut16Type, "mft2", 52, decode_lut16)
ISMPS_READER(read_lut8Type, "mft1", 48, decode_lut8)
ISMPS_READER(read_lutAtoBType, "mAB ", 32, decode_lutAtoB)
ISMPS_READER(read_lutBtoAType, "mBA ", 32, decode_lutBtoA)
ISMPS_READER(read_measurementType, "meas", 36, decode_measurement)
ISMPS_READER(read_multiLocalizedUnicodeType, "mluc", 16, decode_mluc)
ISMPS_READER(read_namedColorType, "ncol", 16, decode_named_color)
ISMPS_READER(read_namedColor2Type, "ncl2", 84, decode_named_color2)
ISMPS_READER(read_parametricCurveType, "para", 12, decode_parametric)
ISMPS_READER(read_profileSequenceDescType, "pseq", 12, decode_profile_sequence)
ISMPS_READER(read_responseCurveSet16Type, "rcs2", 12, decode_response_curves)
ISMPS_READER(read_s15Fixed16ArrayType, "sf32", 8, decode_fixed_array)
ISMPS_READER(read_screeningType, "scrn", 16, decode_screening)
ISMPS_READER(read_signatureType, "sig ", 12, decode_signature)
ISMPS_READER(read_textType, "text", 8, decode_text)
ISMPS_READER(read_u16Fixed16ArrayType, "uf32", 8, decode_fixed_array)
ISMPS_READER(read_ucrbgType, "bfd ", 16, decode_ucrbg)
ISMPS_READER(read_uInt8ArrayType, "ui08", 8, decode_uint8_array)
ISMPS_READER(read_uInt16ArrayType, "ui16", 8, decode_uint_array<uint16_t>)
ISMPS_READER(read_uInt32ArrayType, "ui32", 8, decode_uint_array<uint32_t>)
ISMPS_READER(read_uInt64ArrayType, "ui64", 8, decode_uint_array<uint64_t>)
ISMPS_READER(read_viewingConditionsType, "view", 36, decode_viewing_conditions)
ISMPS_READER(read_XYZType, "XYZ ", 8, decode_XYZ)
ISMPS_READER(read_textDescriptionType, "desc", 12, decode_text_description)
ISMPS_READER(read_GRDIType, "grdi", 14, decode_grdi)
ISMPS_READER(read_BeforeBlackPointType, "tbbp", 104, decode_tbbp)

namespace {

int32_t read_lutCurve(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                      ISMPS_Notices* notices) {
  const int32_t r = read_curveType(header, bytes, size, record, notices);
  return r >= 0 ? r : read_parametricCurveType(header, bytes, size, record, notices);
}

int32_t read_profileSequenceDescriptionText(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size,
                                            void* record, ISMPS_Notices* notices) {
  const int32_t r = read_multiLocalizedUnicodeType(header, bytes, size, record, notices);
  return r >= 0 ? r : read_textDescriptionType(header, bytes, size, record, notices);
}

}  // namespace

const ISMPS_TagFunction tagFunctions[kIsmpsTagFunctionCount] = {
    {0, read_chromaticityType},        {1, read_colorantOrderType},
    {2, read_colorantTableType},       {3, read_crdInfoType},
    {4, read_curveType},               {5, read_dataType},
    {6, read_dateTimeType},            {7, read_deviceSettingsType},
    {8, read_lut16Type},               {9, read_lut8Type},
    {10, read_lutAtoBType},            {11, read_lutBtoAType},
    {12, read_measurementType},        {13, read_multiLocalizedUnicodeType},
    {14, read_namedColorType},         {15, read_namedColor2Type},
    {16, read_parametricCurveType},    {17, read_profileSequenceDescType},
    {18, read_responseCurveSet16Type}, {19, read_s15Fixed16ArrayType},
    {20, read_screeningType},          {21, read_signatureType},
    {22, read_textType},               {23, read_u16Fixed16ArrayType},
    {24, read_ucrbgType},              {25, read_uInt8ArrayType},
    {26, read_uInt16ArrayType},        {27, read_uInt32ArrayType},
    {28, read_uInt64ArrayType},        {29, read_viewingConditionsType},
    {30, read_XYZType},                {31, read_textDescriptionType},
    {32, read_GRDIType},               {33, read_BeforeBlackPointType},
};

const icc_colour_space* find_colour_space(const void* signature4) {
  if (signature4 == nullptr) return nullptr;
  for (const icc_colour_space& space : kColourSpaces) {
    if (std::memcmp(space.signature, signature4, 4) == 0) return &space;
  }
  return nullptr;
}

// ---- file sizes of embedded elements ----------------------------------------------

int32_t getTagSize_curveType(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size < 12 || std::memcmp(bytes, "curv", 4) != 0) return -1;
  const int64_t n = 12 + 2 * static_cast<int64_t>(ismps_sig_of(bytes + 8));
  return n > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(n);
}

int32_t getTagSize_parametricCurveType(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size < 12 || std::memcmp(bytes, "para", 4) != 0) return -1;
  static const int32_t sizes[] = {16, 24, 28, 32, 40};
  const int32_t type = (bytes[8] << 8) | bytes[9];
  return type <= 4 ? sizes[type] : -1;
}

int32_t getTagSize_lutCurve(const uint8_t* bytes, int32_t size) {
  const int32_t n = getTagSize_curveType(bytes, size);
  return n >= 0 ? n : getTagSize_parametricCurveType(bytes, size);
}

int32_t getTagSize_multiLocalizedUnicodeType(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size < 16) return -1;
  ElementBytes in{bytes, size};
  const uint32_t count = in.u32(8);
  const uint32_t recordSize = in.u32(12);
  // At least the header and the records themselves: an "mluc" with no
  // records still takes its 16 bytes, and the next element follows them.
  int64_t end = 16 + static_cast<int64_t>(count) * recordSize;
  for (uint32_t i = 0; i < count && in.ok; ++i) {
    const int64_t at = 16 + static_cast<int64_t>(i) * recordSize;
    const int64_t e = static_cast<int64_t>(in.u32(at + 8)) + in.u32(at + 4);
    if (e > end) end = e;
  }
  if (!in.ok) return -1;
  end = (end + 3) / 4 * 4;
  return end > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(end);
}

int32_t getTagSize_textDescriptionType(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size < 12) return -1;
  ElementBytes in{bytes, size};
  const uint32_t ascii = in.u32(8);
  if (ascii >= static_cast<uint32_t>(size)) return -1;
  const uint32_t unicode = in.u32(16 + static_cast<int64_t>(ascii));
  if (!in.ok || unicode >= static_cast<uint32_t>(size)) return -1;
  const int64_t n = 90 + static_cast<int64_t>(ascii) + 2 * static_cast<int64_t>(unicode);
  return n > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(n);
}

int32_t getTagSize_profileSequenceDescriptionText(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size < 4) return size;
  if (std::memcmp(bytes, "mluc", 4) == 0) return getTagSize_multiLocalizedUnicodeType(bytes, size);
  if (std::memcmp(bytes, "desc", 4) == 0) return getTagSize_textDescriptionType(bytes, size);
  return size;
}

// ---- dispatch -------------------------------------------------------------------------

ISMPS_TagDetail* read_tag(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size,
                          ISMPS_TagDetail* detail) {
  if (header == nullptr || bytes == nullptr || detail == nullptr) return nullptr;
  detail->notices = ISMPS_Notices{};
  for (const ISMPS_TagFunction& f : tagFunctions) {
    if (f.reader(header, bytes, size, nullptr, nullptr) > 0) {
      detail->type = f.index;
      if (f.reader(header, bytes, size, detail->record, &detail->notices) < 0) return nullptr;
      return detail;
    }
  }
  return nullptr;
}

int32_t read_tag_size(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size) {
  if (header == nullptr || bytes == nullptr) return 0;
  for (const ISMPS_TagFunction& f : tagFunctions) {
    const int32_t n = f.reader(header, bytes, size, nullptr, nullptr);
    if (n >= 1) return n + kIsmpsTagDetailHead;
  }
  return 0;
}

int32_t ISMPS_GetProfileDetailTagData(ISM_CMProfile profile, int32_t elementSize, const void* element, int32_t* size,
                                      ISMPS_TagDetail* detail) {
  if (profile == nullptr || elementSize <= 0 || element == nullptr || size == nullptr ||
      (detail != nullptr && *size <= 0))
    return ISM_CM_ERR_ARGUMENT;
  ISMPS_ProfileHeader header{};
  if (ISMPS_GetProfileHeader(profile, &header) != ISM_CM_OK) return ISM_CM_ERR_UNSUPPORTED;
  const auto* bytes = static_cast<const uint8_t*>(element);
  const int32_t needed = read_tag_size(&header, bytes, elementSize);
  if (detail == nullptr) {
    *size = needed;
    return ISM_CM_OK;
  }
  // The record is filled only into a block at least as large as it needs.
  if (needed <= 0 || needed > *size) return ISM_CM_ERR_ARGUMENT;
  return read_tag(&header, bytes, elementSize, detail) != nullptr ? ISM_CM_OK : ISM_CM_ERR_PROFILE;
}

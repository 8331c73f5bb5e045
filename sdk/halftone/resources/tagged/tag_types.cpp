#include "sdk/halftone/resources/tagged/tag_types.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace {

// ---- count functions ---------------------------------------------------------
// Each reads the entries filled before the one it sizes; products saturate so
// that a crafted count can never wrap into a small one.

uint32_t byte_of(CTKRPTagData* tag, int entry) { return TagEntryByte(tag, entry, 0); }

uint64_t sum_bytes(CTKRPTagData* tag, int entry, uint32_t n) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += TagEntryByte(tag, entry, i);
  return sum;
}

uint64_t product_bytes(CTKRPTagData* tag, int entry, uint32_t n) {
  uint64_t product = 1;
  for (uint32_t i = 0; i < n; ++i) product = TagCountMultiply(product, TagEntryByte(tag, entry, i));
  return product;
}

uint64_t sum_u16(CTKRPTagData* tag, int entry, uint32_t n) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += TagEntryU16(tag, entry, i);
  return sum;
}

uint64_t product_u16(CTKRPTagData* tag, int entry, uint32_t n) {
  uint64_t product = 1;
  for (uint32_t i = 0; i < n; ++i) product = TagCountMultiply(product, TagEntryU16(tag, entry, i));
  return product;
}

// Colour tables and the gray table: entry 1 inputs d, entry 2 outputs c,
// entry 4 the d grid counts.
uint32_t _cf_gridcount(CTKRPTagData* tag, int) { return byte_of(tag, 1); }
uint32_t _cf_inkcolorposition(CTKRPTagData* tag, int) { return byte_of(tag, 2); }
uint32_t _cf_gridpoint(CTKRPTagData* tag, int) { return TagCountSaturate(sum_bytes(tag, 4, byte_of(tag, 1))); }
uint32_t _cf_clut(CTKRPTagData* tag, int) {
  const uint32_t d = byte_of(tag, 1);
  if (d == 0) return 0;
  return TagCountSaturate(TagCountMultiply(byte_of(tag, 2), product_bytes(tag, 4, d)));
}

// "mnvl": the same with u16 grid counts.
uint32_t cf_mnvl_gridpoint(CTKRPTagData* tag, int) { return TagCountSaturate(sum_u16(tag, 4, byte_of(tag, 1))); }
uint32_t cf_mnvl_clut(CTKRPTagData* tag, int) {
  const uint32_t d = byte_of(tag, 1);
  if (d == 0) return 0;
  return TagCountSaturate(TagCountMultiply(byte_of(tag, 2), product_u16(tag, 4, d)));
}

// Monochrome tables: one grid count g for every input.
uint32_t cf_mono_gridpoint(CTKRPTagData* tag, int) {
  return TagCountSaturate(TagCountMultiply(byte_of(tag, 1), byte_of(tag, 4)));
}
uint32_t cf_mono_clut(CTKRPTagData* tag, int) {
  const uint32_t d = byte_of(tag, 1);
  if (d == 0) return 0;
  uint64_t nodes = 1;
  for (uint32_t i = 0; i < d && nodes != UINT64_MAX; ++i) nodes = TagCountMultiply(nodes, byte_of(tag, 4));
  return TagCountSaturate(TagCountMultiply(byte_of(tag, 2), nodes));
}

// "ctcn": n items, m tone indexes.
uint32_t cf_ctcn_items(CTKRPTagData* tag, int) { return byte_of(tag, 1); }
uint32_t cf_ctcn_tones(CTKRPTagData* tag, int) { return byte_of(tag, 1) * byte_of(tag, 3); }
uint32_t cf_ctcn_rates(CTKRPTagData* tag, int) { return (byte_of(tag, 3) + 2) * byte_of(tag, 1); }

uint32_t _cf_inkduty(CTKRPTagData* tag, int) {
  const auto* duty = static_cast<const CTKRPRsrcTagTypeInkDuty*>(tag);
  if (duty == nullptr || duty->Version() < 5100) return 0;
  return byte_of(tag, 2);
}

struct Field {
  uint32_t width;
  uint32_t count;
  TagCountFunc rule;
};

// Installs the entries after the signature and writes the signature: the
// constructor steps every tag type shares. A failure leaves the layout built
// so far; reading such a tag then fails.
bool install(CTKRPRsrcTagBase* tag, std::initializer_list<Field> fields, uint32_t signature) {
  if (tag->ResizeAllocTable(static_cast<int>(fields.size()) + 1) == 0) return false;
  int index = 1;
  for (const Field& f : fields) tag->SetAllocTable(index++, f.width, f.count, f.rule, nullptr);
  if (tag->CalcAllocTable(1) == 0) return false;
  tag->SetSignature(signature);
  return true;
}

void set_byte(CTKRPTagData* tag, int entry, uint8_t value) {
  if (uint8_t* at = tag->GetDataBuffer(tag->GetAllocTableOffset(entry)); at != nullptr && tag->GetAllocTableCount(entry) > 0) {
    *at = value;
  }
}

}  // namespace

// ---- colour tables ------------------------------------------------------------

CTKRPRsrcTagColorTable::CTKRPRsrcTagColorTable(uint32_t width, uint32_t signature) : m_width(width) {
  install(this,
          {{1, 1, nullptr},
           {1, 1, nullptr},
           {1, 1, nullptr},
           {1, 0, _cf_gridcount},
           {1, 0, _cf_inkcolorposition},
           {width, 0, _cf_gridpoint},
           {width, 0, _cf_clut}},
          signature);
}

CTKRPRsrcTagTypeColorLookupTable::CTKRPRsrcTagTypeColorLookupTable()
    : CTKRPRsrcTagColorTable(1, TagSignature("clut")) {}

CTKRPRsrcTagTypeColorLookupTable16::CTKRPRsrcTagTypeColorLookupTable16()
    : CTKRPRsrcTagColorTable(2, TagSignature("wlut")) {}

uint32_t CTKRPRsrcTagColorTable::grid(int axis) const {
  if (axis < 0) return 0;
  return TagEntryByte(this, kGridCounts, static_cast<uint32_t>(axis));
}

uint64_t CTKRPRsrcTagColorTable::nodes() const {
  const uint32_t d = inputs();
  if (d == 0) return 0;
  uint64_t n = 1;
  for (uint32_t i = 0; i < d; ++i) n = TagCountMultiply(n, grid(static_cast<int>(i)));
  return n;
}

bool CTKRPRsrcTagColorTable::inputChan(uint8_t count) {
  set_byte(this, kInputs, count);
  return SetAllocTableCount(kGridCounts, 0) != 0 && SetAllocTableCount(kGridPoints, 0) != 0 &&
         SetAllocTableCount(kTable, 0) != 0;
}

bool CTKRPRsrcTagColorTable::outputChan(uint8_t count) {
  set_byte(this, kOutputs, count);
  return SetAllocTableCount(kInkPositions, 0) != 0 && SetAllocTableCount(kTable, 0) != 0;
}

bool CTKRPRsrcTagColorTable::gridCount(int axis, uint8_t count) {
  if (axis < 0 || static_cast<uint32_t>(axis) >= GetAllocTableCount(kGridCounts)) return false;
  uint8_t* at = GetDataBuffer(1, static_cast<uint32_t>(axis), GetAllocTableOffset(kGridCounts));
  if (at == nullptr) return false;
  *at = count;
  return SetAllocTableCount(kGridPoints, 0) != 0 && SetAllocTableCount(kTable, 0) != 0;
}

uint8_t* CTKRPRsrcTagColorTable::inkColorPosition() const { return GetDataBuffer(GetAllocTableOffset(kInkPositions)); }

uint8_t* CTKRPRsrcTagColorTable::attribute() const { return GetDataBuffer(GetAllocTableOffset(kAttribute)); }

uint8_t* CTKRPRsrcTagColorTable::gridPoint(int axis) const {
  if (axis < 0 || static_cast<uint32_t>(axis) >= inputs()) return nullptr;
  uint32_t before = 0;
  for (int i = 0; i < axis; ++i) before += grid(i);
  return GetDataBuffer(m_width, before, GetAllocTableOffset(kGridPoints));
}

uint8_t* CTKRPRsrcTagColorTable::clut(uint64_t node) const {
  const uint64_t element = node * outputs();
  if (element >= GetAllocTableCount(kTable)) return nullptr;
  return GetDataBuffer(m_width, static_cast<uint32_t>(element), GetAllocTableOffset(kTable));
}

// ---- monochrome tables ----------------------------------------------------------

CTKRPRsrcTagMonochrome::CTKRPRsrcTagMonochrome(uint32_t width, uint32_t signature) : m_width(width) {
  if (!install(this,
               {{1, 1, nullptr},
                {1, 1, nullptr},
                {1, 1, nullptr},
                {1, 1, nullptr},
                {width, 0, cf_mono_gridpoint},
                {width, 0, cf_mono_clut}},
               signature)) {
    return;
  }
  set_byte(this, kInputs, 1);
  set_byte(this, kOutputs, 1);
}

CTKRPRsrcTagTypeMonochromeTable::CTKRPRsrcTagTypeMonochromeTable(const char*)
    : CTKRPRsrcTagMonochrome(1, TagSignature("mlut")) {}

CTKRPRsrcTagTypeMonochromeTable16::CTKRPRsrcTagTypeMonochromeTable16(const char*)
    : CTKRPRsrcTagMonochrome(2, TagSignature("wmlt")) {}

bool CTKRPRsrcTagMonochrome::gridCount(uint8_t count) {
  set_byte(this, kGridCount, count);
  return SetAllocTableCount(kGridPoints, 0) != 0 && SetAllocTableCount(kTable, 0) != 0;
}

uint8_t* CTKRPRsrcTagMonochrome::gridPoints() const { return GetDataBuffer(GetAllocTableOffset(kGridPoints)); }

uint8_t* CTKRPRsrcTagMonochrome::table() const { return GetDataBuffer(GetAllocTableOffset(kTable)); }

// ---- gamma conversion tables ------------------------------------------------------

CTKRPRsrcTagGammaConversion::CTKRPRsrcTagGammaConversion(uint32_t width, uint32_t entries, uint32_t signature)
    : m_width(width) {
  if (!install(this, {{1, 1, nullptr}, {1, 1, nullptr}, {width, entries, nullptr}}, signature)) return;
  set_byte(this, 1, 1);
  set_byte(this, 2, 1);
}

CTKRPRsrcTagTypeGammaConversionTable::CTKRPRsrcTagTypeGammaConversionTable()
    : CTKRPRsrcTagGammaConversion(1, 256, TagSignature("gmcn")) {}

CTKRPRsrcTagTypeGammaConversionTable16::CTKRPRsrcTagTypeGammaConversionTable16()
    : CTKRPRsrcTagGammaConversion(2, 65536, TagSignature("wgcn")) {}

// ---- black-and-white photo, gray and tone tables ----------------------------------

CTKRPRsrcTagTypeMonoveil::CTKRPRsrcTagTypeMonoveil() {
  install(this,
          {{1, 1, nullptr},
           {1, 1, nullptr},
           {1, 1, nullptr},
           {2, 0, _cf_gridcount},
           {2, 1, nullptr},
           {1, 1, nullptr},
           {1, 1, nullptr},
           {1, 2, nullptr},
           {1, 0, _cf_inkcolorposition},
           {1, 0, cf_mnvl_gridpoint},
           {2, 0, cf_mnvl_clut}},
          TagSignature("mnvl"));
}

CTKRPRsrcTagTypeEnhancedGrayTable::CTKRPRsrcTagTypeEnhancedGrayTable(const char*) {
  install(this,
          {{1, 1, nullptr},
           {1, 1, nullptr},
           {1, 1, nullptr},
           {1, 0, _cf_gridcount},
           {2, 1, nullptr},
           {1, 1, nullptr},
           {1, 1, nullptr},
           {1, 2, nullptr},
           {1, 0, _cf_inkcolorposition},
           {1, 0, _cf_gridpoint},
           {2, 0, _cf_clut}},
          TagSignature("egry"));
}

CTKRPRsrcTagTypeColorToneControl::CTKRPRsrcTagTypeColorToneControl() {
  install(this,
          {{1, 1, nullptr},
           {1, 1, nullptr},
           {1, 1, nullptr},
           {1, 1, nullptr},
           {1, 0, cf_ctcn_items},
           {2, 6, nullptr},
           {2, 0, cf_ctcn_tones},
           {2, 0, cf_ctcn_rates}},
          TagSignature("ctcn"));
}

CTKRPRsrcTagTypeInkDuty::CTKRPRsrcTagTypeInkDuty(const char* version_text, const char*) {
  if (version_text == nullptr) return;
  int32_t value = 0;
  for (int i = 0; i < 4 && version_text[i] >= '0' && version_text[i] <= '9'; ++i) value = value * 10 + (version_text[i] - '0');
  version = value;
  if (version >= 5100) {
    install(this, {{1, 1, nullptr}, {1, 1, nullptr}, {1, 0, _cf_inkduty}, {2, 0, _cf_inkduty}},
            TagSignature("inkd"));
  } else {
    if (!install(this, {{0, 0, nullptr}, {0, 0, nullptr}, {0, 0, nullptr}, {2, 19, nullptr}}, TagSignature("inkd"))) {
      return;
    }
    InitAllocTable(1);
    CalcAllocTable(1);
  }
}

// ---- small fixed tags ----------------------------------------------------------------

CTKRPRsrcTagTypeDoubleGamma::CTKRPRsrcTagTypeDoubleGamma() { install(this, {{2, 2, nullptr}}, TagSignature("mdbg")); }
CTKRPRsrcTagTypeColorSpace::CTKRPRsrcTagTypeColorSpace() { install(this, {{2, 9, nullptr}}, TagSignature("cspc")); }
CTKRPRsrcTagTypeChromaControl::CTKRPRsrcTagTypeChromaControl() {
  install(this, {{1, 1, nullptr}}, TagSignature("chcn"));
}
CTKRPRsrcTagTypeDensityControl::CTKRPRsrcTagTypeDensityControl() {
  install(this, {{1, 7, nullptr}}, TagSignature("dncn"));
}
CTKRPRsrcTagTypeEncodeDecode::CTKRPRsrcTagTypeEncodeDecode() {
  install(this,
          {{1, 1, nullptr}, {1, 1, nullptr}, {1, 1, nullptr}, {1, 1, nullptr}, {1, 1, nullptr}, {1, 3, nullptr}},
          TagSignature("encd"));
}
CTKRPRsrcTagTypeHueControl::CTKRPRsrcTagTypeHueControl() { install(this, {{1, 3, nullptr}}, TagSignature("hucn")); }
CTKRPRsrcTagTypeMediaId::CTKRPRsrcTagTypeMediaId() { install(this, {{2, 1, nullptr}}, TagSignature("mdia")); }
CTKRPRsrcTagTypeModelCode::CTKRPRsrcTagTypeModelCode() { install(this, {{4, 1, nullptr}}, TagSignature("modl")); }
CTKRPRsrcTagTypeResolution::CTKRPRsrcTagTypeResolution() { install(this, {{2, 2, nullptr}}, TagSignature("reso")); }
CTKRPRsrcTagTypeResourceType::CTKRPRsrcTagTypeResourceType() {
  install(this, {{1, 1, nullptr}}, TagSignature("rstp"));
}
CTKRPRsrcTagTypeTargetGamma::CTKRPRsrcTagTypeTargetGamma() { install(this, {{2, 1, nullptr}}, TagSignature("gama")); }

// ---- factory ------------------------------------------------------------------------------

CTKRPRsrcTagBase* TKRPNewTagType(uint32_t signature, const char* version) {
  CTKRPRsrcTagBase* tag = nullptr;
  auto is = [signature](const char(&text)[5]) { return signature == TagSignature(text); };
  if (is("clut") || is("cgry")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeColorLookupTable();
  } else if (is("wlut") || is("wgry")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeColorLookupTable16();
  } else if (is("mlut")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeMonochromeTable();
  } else if (is("wmlt")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeMonochromeTable16();
  } else if (is("gmcn")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeGammaConversionTable();
  } else if (is("wgcn")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeGammaConversionTable16();
  } else if (is("mnvl")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeMonoveil();
  } else if (is("egry")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeEnhancedGrayTable();
  } else if (is("ctcn")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeColorToneControl();
  } else if (is("inkd")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeInkDuty(version);
  } else if (is("mdbg") || is("cdbg")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeDoubleGamma();
  } else if (is("cspc") || is("csin")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeColorSpace();
  } else if (is("chcn")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeChromaControl();
  } else if (is("dncn")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeDensityControl();
  } else if (is("encd")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeEncodeDecode();
  } else if (is("hucn")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeHueControl();
  } else if (is("mdia")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeMediaId();
  } else if (is("modl")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeModelCode();
  } else if (is("reso")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeResolution();
  } else if (is("rstp")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeResourceType();
  } else if (is("gama")) {
    tag = new (std::nothrow) CTKRPRsrcTagTypeTargetGamma();
  } else {
    tag = new (std::nothrow) CTKRPRsrcTagBase();
  }
  if (tag != nullptr) tag->SetSignature(signature);
  return tag;
}

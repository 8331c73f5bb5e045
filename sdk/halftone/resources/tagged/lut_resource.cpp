#include "sdk/halftone/resources/tagged/lut_resource.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr uint32_t kClut = TagSignature("clut");
constexpr uint32_t kWlut = TagSignature("wlut");
constexpr uint32_t kMlut = TagSignature("mlut");
constexpr uint32_t kWmlt = TagSignature("wmlt");
constexpr uint32_t kCgry = TagSignature("cgry");
constexpr uint32_t kWgry = TagSignature("wgry");
constexpr uint32_t kGmcn = TagSignature("gmcn");
constexpr uint32_t kWgcn = TagSignature("wgcn");
constexpr uint32_t kRstp = TagSignature("rstp");

uint32_t read_value(const uint8_t* at, uint32_t width) {
  return width == 2 ? static_cast<uint32_t>(at[0] | (at[1] << 8)) : at[0];
}

void write_value(uint8_t* at, uint32_t width, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  if (width == 2) at[1] = static_cast<uint8_t>(value >> 8);
}

// 8-bit to 16-bit and back: v x 257, and the nearest 8-bit value.
uint32_t widen(uint32_t v) { return v * 257; }
uint32_t narrow(uint32_t v) { return (2 * v + 257) / 514; }

// Copies n values of `from` into `to`, bounded by both fields.
void convert_values(const CTKRPTagData& from, int from_field, uint32_t from_width, CTKRPTagData& to, int to_field,
                    uint32_t to_width, uint64_t n, bool widening) {
  n = std::min<uint64_t>({n, from.GetAllocTableCount(from_field), to.GetAllocTableCount(to_field)});
  const uint8_t* source = from.GetDataBuffer(from.GetAllocTableOffset(from_field));
  uint8_t* target = to.GetDataBuffer(to.GetAllocTableOffset(to_field));
  if (source == nullptr || target == nullptr) return;
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t v = read_value(source + i * from_width, from_width);
    write_value(target + i * to_width, to_width, widening ? widen(v) : narrow(v));
  }
}

// Grid points keep their value when widened and their low byte when
// narrowed.
void convert_points(const CTKRPTagData& from, int from_field, uint32_t from_width, CTKRPTagData& to, int to_field,
                    uint32_t to_width, uint64_t n) {
  n = std::min<uint64_t>({n, from.GetAllocTableCount(from_field), to.GetAllocTableCount(to_field)});
  const uint8_t* source = from.GetDataBuffer(from.GetAllocTableOffset(from_field));
  uint8_t* target = to.GetDataBuffer(to.GetAllocTableOffset(to_field));
  if (source == nullptr || target == nullptr) return;
  for (uint64_t i = 0; i < n; ++i) {
    write_value(target + i * to_width, to_width, read_value(source + i * from_width, from_width) & (to_width == 1 ? 0xFF : 0xFFFF));
  }
}

}  // namespace

CTKRPLUTResource::~CTKRPLUTResource() { Reset(); }

void CTKRPLUTResource::Reset() {
  m_depth = 0;
  delete[] m_cache;
  m_cache = nullptr;
}

int CTKRPLUTResource::Read(int length, const signed char* bytes) {
  Reset();
  if (!m_resource.read(length, bytes, 0) || CheckQRTResource() == 0 || _GetValue() == 0) {
    Reset();
    m_resource.clear();
    return 0;
  }
  return 1;
}

int CTKRPLUTResource::CheckQRTResource() const {
  const bool clut = m_resource.tag(kClut) != nullptr;
  const bool wlut = m_resource.tag(kWlut) != nullptr;
  if (clut == wlut) return 0;
  constexpr std::pair<uint32_t, uint32_t> kCompanions[] = {{kMlut, kWmlt}, {kCgry, kWgry}, {kGmcn, kWgcn}};
  for (const auto& [narrow_tag, wide_tag] : kCompanions) {
    const bool has_narrow = m_resource.tag(narrow_tag) != nullptr;
    const bool has_wide = m_resource.tag(wide_tag) != nullptr;
    if (has_narrow && has_wide) return 0;
    if (has_narrow && !clut) return 0;
    if (has_wide && clut) return 0;
  }
  return 1;
}

int CTKRPLUTResource::_GetValue() {
  if (m_resource.tag(kRstp) == nullptr) return 0;
  const bool clut = m_resource.tag(kClut) != nullptr;
  const bool wlut = m_resource.tag(kWlut) != nullptr;
  if (clut && !wlut) {
    m_depth = 1;
  } else if (wlut && !clut) {
    m_depth = 2;
  } else {
    return 0;
  }
  return 1;
}

CTKRPRsrcTagColorTable* CTKRPLUTResource::ColorTable() const {
  const uint32_t signature = m_depth == 1 ? kClut : m_depth == 2 ? kWlut : 0;
  if (signature == 0) return nullptr;
  return dynamic_cast<CTKRPRsrcTagColorTable*>(m_resource.tag(signature));
}

int CTKRPLUTResource::GetResourceSize(int& size) { return m_resource._get_write_b_size(size) ? 1 : 0; }

int CTKRPLUTResource::Write(signed char* buffer, int length, int type) { return _WriteBinary(buffer, length, type); }

int CTKRPLUTResource::_WriteBinary(signed char* buffer, int length, int type) {
  if (CheckQRTResource() == 0 || (m_depth != 1 && m_depth != 2)) return 0;
  if (type == 1 && m_depth == 2) {
    if (ChangeResource16to8() == 0) return 0;
  } else if (type == 2 && m_depth == 1) {
    if (ChangeResource8to16() == 0) return 0;
  } else if (type < 0 || type > 2) {
    return 0;
  }
  // Offsets are assigned here in every case, so that what is written never
  // depends on the caller having sized the resource first.
  int size = 0;
  if (!m_resource._get_write_b_size(size) || size > length) return 0;
  return m_resource._write_b_mem(length, buffer) ? 1 : 0;
}

int CTKRPLUTResource::GetColorLUT_InputChan() const {
  const CTKRPRsrcTagColorTable* table = ColorTable();
  return table == nullptr ? -1 : static_cast<int>(table->inputs());
}

int CTKRPLUTResource::GetColorLUT_OutputChan() const {
  const CTKRPRsrcTagColorTable* table = ColorTable();
  return table == nullptr ? -1 : static_cast<int>(table->outputs());
}

int CTKRPLUTResource::GetColorLUT_GridCount(int axis) const {
  const CTKRPRsrcTagColorTable* table = ColorTable();
  if (table == nullptr || axis < 0 || static_cast<uint32_t>(axis) >= table->inputs()) return -1;
  return static_cast<int>(table->grid(axis));
}

const uint8_t* CTKRPLUTResource::GetColorLUT_InkColorPosition() const {
  const CTKRPRsrcTagColorTable* table = ColorTable();
  if (table == nullptr || table->outputs() == 0) return nullptr;
  return table->inkColorPosition();
}

int CTKRPLUTResource::GetColorLUT_GridPoint(int axis, int index) const {
  const CTKRPRsrcTagColorTable* table = ColorTable();
  if (table == nullptr || index < 0 || static_cast<uint32_t>(index) >= static_cast<uint32_t>(GetColorLUT_GridCount(axis))) {
    return -1;
  }
  const uint8_t* points = table->gridPoint(axis);
  if (points == nullptr) return -1;
  return static_cast<int>(read_value(points + static_cast<uint32_t>(index) * table->ElementWidth(), table->ElementWidth()));
}

uint64_t CTKRPLUTResource::GetColorLUT_ValueCount() const {
  const CTKRPRsrcTagColorTable* table = ColorTable();
  if (table == nullptr || (table->inputs() != 3 && table->inputs() != 4)) return 0;
  const uint64_t n = TagCountMultiply(table->nodes(), table->outputs());
  // The table field holds exactly that many once read; never more than it.
  return n <= table->GetAllocTableCount(CTKRPRsrcTagColorTable::kTable) ? n : 0;
}

int* CTKRPLUTResource::GetColorLUT_clut() {
  if (m_cache != nullptr) return m_cache;
  const CTKRPRsrcTagColorTable* table = ColorTable();
  const uint64_t n = GetColorLUT_ValueCount();
  if (table == nullptr || n == 0) return nullptr;
  m_cache = new (std::nothrow) int[n];
  if (m_cache == nullptr) return nullptr;
  const uint32_t width = table->ElementWidth();
  const uint8_t* values = table->GetDataBuffer(table->GetAllocTableOffset(CTKRPRsrcTagColorTable::kTable));
  for (uint64_t i = 0; i < n; ++i) m_cache[i] = static_cast<int>(read_value(values + i * width, width));
  return m_cache;
}

int* CTKRPLUTResource::GetColorLUT_clut(int node) {
  int* cache = GetColorLUT_clut();
  const int outputs = GetColorLUT_OutputChan();
  if (cache == nullptr || node < 0 || outputs <= 0) return nullptr;
  const uint64_t at = static_cast<uint64_t>(node) * static_cast<uint64_t>(outputs);
  if (at >= GetColorLUT_ValueCount()) return nullptr;
  return cache + at;
}

int CTKRPLUTResource::SetColorLUT_clut(const int* values) {
  if (values == nullptr) return 0;
  CTKRPRsrcTagColorTable* table = ColorTable();
  if (table == nullptr) return 0;
  const uint64_t n = GetColorLUT_ValueCount();
  const uint32_t width = table->ElementWidth();
  uint8_t* target = table->GetDataBuffer(table->GetAllocTableOffset(CTKRPRsrcTagColorTable::kTable));
  if (target != nullptr) {
    for (uint64_t i = 0; i < n; ++i) write_value(target + i * width, width, static_cast<uint32_t>(values[i]));
  }
  delete[] m_cache;
  m_cache = nullptr;
  return 1;
}

bool CTKRPLUTResource::ChangeColorTable(uint32_t from, uint32_t to, bool widening, bool gray) {
  auto* source = dynamic_cast<CTKRPRsrcTagColorTable*>(m_resource.tag(from));
  if (source == nullptr) return false;
  const uint32_t inputs = source->inputs();
  if (!gray && inputs != 3 && inputs != 4) return false;
  auto* target = dynamic_cast<CTKRPRsrcTagColorTable*>(m_resource.create(to, to));
  if (target == nullptr) return false;
  bool ok = target->inputChan(static_cast<uint8_t>(inputs)) && target->outputChan(static_cast<uint8_t>(source->outputs()));
  const uint32_t axes = gray ? std::min<uint32_t>(inputs, 1) : inputs;
  for (uint32_t axis = 0; ok && axis < axes; ++axis) {
    ok = target->gridCount(static_cast<int>(axis), static_cast<uint8_t>(source->grid(static_cast<int>(axis))));
  }
  if (!ok) {
    m_resource.remove(to);
    return false;
  }
  *target->attribute() = *source->attribute();
  const uint32_t outputs = source->outputs();
  if (outputs > 0) std::copy_n(source->inkColorPosition(), outputs, target->inkColorPosition());
  const uint32_t from_width = source->ElementWidth();
  const uint32_t to_width = target->ElementWidth();
  convert_points(*source, CTKRPRsrcTagColorTable::kGridPoints, from_width, *target, CTKRPRsrcTagColorTable::kGridPoints,
                 to_width, UINT64_MAX);
  convert_values(*source, CTKRPRsrcTagColorTable::kTable, from_width, *target, CTKRPRsrcTagColorTable::kTable, to_width,
                 UINT64_MAX, widening);
  m_resource.remove(from);
  return true;
}

bool CTKRPLUTResource::ChangeMonochrome(uint32_t from, uint32_t to, bool widening) {
  auto* source = dynamic_cast<CTKRPRsrcTagMonochrome*>(m_resource.tag(from));
  if (source == nullptr) return false;
  auto* target = dynamic_cast<CTKRPRsrcTagMonochrome*>(m_resource.create(to, to));
  if (target == nullptr) return false;
  const uint32_t grid = source->grid();
  if (!target->gridCount(static_cast<uint8_t>(grid))) {
    m_resource.remove(to);
    return false;
  }
  convert_points(*source, CTKRPRsrcTagMonochrome::kGridPoints, source->ElementWidth(), *target,
                 CTKRPRsrcTagMonochrome::kGridPoints, target->ElementWidth(), grid);
  convert_values(*source, CTKRPRsrcTagMonochrome::kTable, source->ElementWidth(), *target,
                 CTKRPRsrcTagMonochrome::kTable, target->ElementWidth(), grid, widening);
  m_resource.remove(from);
  return true;
}

bool CTKRPLUTResource::ChangeGammaConversion(uint32_t from, uint32_t to, bool widening) {
  auto* source = dynamic_cast<CTKRPRsrcTagGammaConversion*>(m_resource.tag(from));
  if (source == nullptr) return false;
  auto* target = dynamic_cast<CTKRPRsrcTagGammaConversion*>(m_resource.create(to, to));
  if (target == nullptr) return false;
  // The 256 curve bytes go unchanged into the first 256 16-bit entries, and
  // come back as their low bytes.
  const uint8_t* in = source->table();
  uint8_t* out = target->table();
  if (in != nullptr && out != nullptr) {
    for (uint32_t i = 0; i < 256 && i < source->Entries() && i < target->Entries(); ++i) {
      const uint32_t v = read_value(in + i * source->ElementWidth(), source->ElementWidth());
      write_value(out + i * target->ElementWidth(), target->ElementWidth(), widening ? v : (v & 0xFF));
    }
  }
  m_resource.remove(from);
  return true;
}

int CTKRPLUTResource::ChangeResource8to16() {
  if (m_resource.tag(kClut) == nullptr || !ChangeColorTable(kClut, kWlut, true, false)) return 0;
  if (m_resource.tag(kMlut) != nullptr && !ChangeMonochrome(kMlut, kWmlt, true)) return 0;
  if (m_resource.tag(kCgry) != nullptr && !ChangeColorTable(kCgry, kWgry, true, true)) return 0;
  if (m_resource.tag(kGmcn) != nullptr && !ChangeGammaConversion(kGmcn, kWgcn, true)) return 0;
  return _GetValue();
}

int CTKRPLUTResource::ChangeResource16to8() {
  if (m_resource.tag(kWlut) == nullptr || !ChangeColorTable(kWlut, kClut, false, false)) return 0;
  if (m_resource.tag(kWmlt) != nullptr && !ChangeMonochrome(kWmlt, kMlut, false)) return 0;
  if (m_resource.tag(kWgry) != nullptr && !ChangeColorTable(kWgry, kCgry, false, true)) return 0;
  if (m_resource.tag(kWgcn) != nullptr && !ChangeGammaConversion(kWgcn, kGmcn, false)) return 0;
  return _GetValue();
}

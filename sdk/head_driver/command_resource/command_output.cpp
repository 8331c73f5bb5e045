// How a command of the printer-command resource becomes bytes: each element
// writes fixed bytes, a value of the parameter table taken at that moment,
// a length or byte sum over other elements of the command, or a repeated
// pattern; a command is the concatenation of its elements' output.

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "sdk/head_driver/command_resource/command_resource.h"

namespace {

constexpr int32_t kDataTypeDouble = 9;

// Writes `width` bytes of v, least significant first unless swapped.
int32_t put_integer(uint8_t* dest, int64_t capacity, int32_t width, uint64_t v, bool swapped) {
  if (width > capacity) return 0;
  for (int32_t i = 0; i < width; ++i) {
    const int32_t shift = 8 * (swapped ? width - 1 - i : i);
    dest[i] = static_cast<uint8_t>(v >> shift);
  }
  return width;
}

int32_t put_double(uint8_t* dest, int64_t capacity, double v, bool swapped) {
  if (capacity < 8) return 0;
  uint8_t bytes[8];
  std::memcpy(bytes, &v, 8);
  for (int i = 0; i < 8; ++i) dest[i] = swapped ? bytes[7 - i] : bytes[i];
  return 8;
}

// A number by data type: integer types take the integer, type 9 the double;
// values are not converted between the two forms.
int32_t put_number(uint8_t* dest, int64_t capacity, int32_t data_type, int32_t byte_order, bool is_real, int64_t n,
                   double d) {
  const bool swapped = byte_order == QV_BYTE_ORDER_MSB_FIRST;
  switch (data_type) {
    case 0:
    case 1:
      return put_integer(dest, capacity, 1, static_cast<uint64_t>(is_real ? 0 : n), false);
    case 2:
    case 3:
      return put_integer(dest, capacity, 2, static_cast<uint64_t>(is_real ? 0 : n), swapped);
    case 4:
    case 5:
      return put_integer(dest, capacity, 4, static_cast<uint64_t>(is_real ? 0 : n), swapped);
    case 7:
    case 8:
      return put_integer(dest, capacity, 8, static_cast<uint64_t>(is_real ? 0 : n), swapped);
    case kDataTypeDouble:
      return put_double(dest, capacity, is_real ? d : 0.0, swapped);
    default:
      return 0;
  }
}

// The value a reference element reads from the table.
struct Reference {
  int32_t count = 0;
  const uint8_t* values = nullptr;
  int32_t size = 0;
  int32_t kind = 0;
};

Reference look_up(const CQvElementReference& e) {
  Reference r;
  if (e.GetCallback() == nullptr) return r;
  void* values = nullptr;
  r.count = e.GetCallback()(e.GetContext(), e.GetReferenceId(), &values, &r.size, &r.kind);
  r.values = static_cast<const uint8_t*>(values);
  if (r.values == nullptr || r.size <= 0) r.count = 0;
  return r;
}

// Bytes of a value's raw form: a text loses its terminator.
int64_t raw_length(const Reference& r) {
  if (r.count <= 0) return 0;
  int64_t n = static_cast<int64_t>(r.count) * r.size;
  if (r.kind == -4 && n > 0 && r.values[n - 1] == 0) --n;
  return n;
}

}  // namespace

// ---- direct bytes

int32_t CQvElementDirect::GetOutDataSize() const { return GetByteCount(); }

int32_t CQvElementDirect::OutBuffer(uint8_t* destination, int64_t capacity) const {
  const int32_t n = GetByteCount();
  if (n <= 0 || n > capacity) return 0;
  std::memcpy(destination, GetBytes().data(), static_cast<size_t>(n));
  return n;
}

// ---- repetition

int32_t CQvElementRepetition::GetOutDataSize() const {
  const int64_t n = static_cast<int64_t>(GetPatternLength()) * GetRepeatCount();
  if (n > INT32_MAX) return -1;
  return static_cast<int32_t>(n);
}

int32_t CQvElementRepetition::OutBuffer(uint8_t* destination, int64_t capacity) const {
  const int32_t n = GetOutDataSize();
  if (n <= 0 || n > capacity) return 0;
  const size_t length = GetPattern().size();
  for (int32_t k = 0; k < GetRepeatCount(); ++k) {
    std::memcpy(destination + static_cast<size_t>(k) * length, GetPattern().data(), length);
  }
  return n;
}

// ---- reference

int32_t CQvElementReference::GetOutDataSize() const {
  const Reference r = look_up(*this);
  if (r.count <= 0 && (GetDefaultOutputType() == 0 || GetPadFlag() == 0)) return 0;
  if (GetDataType() != QV_DATA_BYTES) return SizeOfDataType(GetDataType());
  const int64_t raw = raw_length(r);
  const int32_t limit = GetLengthLimit();
  int64_t size = raw;
  if (limit > 0) size = GetPadFlag() == 1 ? limit : (raw < limit ? raw : limit);
  return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

static bool known_kind(int32_t kind) {
  switch (kind) {
    case 1:
    case -1:
    case 2:
    case -2:
    case 6:
    case -6:
    case 7:
    case -3:
    case -4:
      return true;
    default:
      return false;  // 16-bit values, double arrays, and ids the table does not know
  }
}

int32_t CQvElementReference::OutBuffer(uint8_t* destination, int64_t capacity) const {
  const Reference r = look_up(*this);
  if (r.count <= 0 && (GetDefaultOutputType() == 0 || GetPadFlag() == 0)) return 0;
  if (!known_kind(r.kind)) return 0;
  if (GetDataType() == QV_DATA_BYTES) {
    const int32_t size = GetOutDataSize();
    if (size <= 0 || size > capacity) return 0;
    if (r.count <= 0) {
      if (GetDefaultOutputType() != 1 || GetPadFlag() != 1) return 0;
      std::memset(destination, GetFillByte(), static_cast<size_t>(size));
      return size;
    }
    const int64_t raw = raw_length(r);
    const int64_t copied = raw < size ? raw : size;
    std::memcpy(destination, r.values, static_cast<size_t>(copied));
    std::memset(destination + copied, GetFillByte(), static_cast<size_t>(size - copied));
    return size;
  }
  if (r.count <= 0) {
    // No value, but the element must be written: zeros of the type's width.
    return put_number(destination, capacity, GetDataType(), GetByteOrder(), false, 0, 0.0);
  }
  int64_t n = 0;
  double d = 0.0;
  bool real = false;
  switch (r.kind) {
    case 1:
    case -1:
    case 2:
    case -2: {
      int32_t v;
      std::memcpy(&v, r.values, 4);
      n = v;
      break;
    }
    case 6:
    case -6:
      std::memcpy(&n, r.values, 8);
      break;
    case 7:
      std::memcpy(&d, r.values, 8);
      real = true;
      break;
    default:
      break;  // bytes serve byte strings; as a number they are 0
  }
  return put_number(destination, capacity, GetDataType(), GetByteOrder(), real, n, d);
}

// ---- calculated

int32_t CQvElementCalcBase::GetOutDataSize() const {
  if (GetDataType() == QV_DATA_BYTES || GetDataType() > kDataTypeDouble || GetDataType() < 0) return 0;
  return SizeOfDataType(GetDataType());
}

int32_t CQvElementCalcBase::OutBuffer(uint8_t* destination, int64_t capacity) const {
  if (GetOutDataSize() == 0) return 0;
  // A length or sum written as data type 9 is that number as a double.
  const int32_t value = GetCalcValue();
  const bool real = GetDataType() == kDataTypeDouble;
  return put_number(destination, capacity, GetDataType(), GetByteOrder(), real, value, static_cast<double>(value));
}

namespace {

// Visits the elements of the range, both ends included, that lie in the
// list; the calculating element itself and absent entries are skipped.
template <typename Visit>
void for_range(const CQvElementCalcBase& self, Visit visit) {
  const std::vector<CQvElementBase*>* list = self.GetElements();
  if (list == nullptr) return;
  const int64_t count = static_cast<int64_t>(list->size());
  for (int64_t i = self.GetRange().first < 0 ? 0 : self.GetRange().first; i < count && i <= self.GetRange().last;
       ++i) {
    const CQvElementBase* e = (*list)[static_cast<size_t>(i)];
    if (e == nullptr || e == &self) continue;
    visit(*e);
  }
}

}  // namespace

int32_t CQvElementCalcLength::GetCalcValue() const {
  if (m_calculating) return 0;
  m_calculating = true;
  int64_t total = 0;
  for_range(*this, [&](const CQvElementBase& e) {
    const int32_t size = e.GetOutDataSize();
    if (size > 0) total += size;
  });
  m_calculating = false;
  return static_cast<int32_t>(static_cast<uint32_t>(total));
}

int32_t CQvElementCalcSum::GetCalcValue() const {
  if (m_calculating) return 0;
  m_calculating = true;
  uint32_t total = 0;
  for_range(*this, [&](const CQvElementBase& e) {
    const int32_t size = e.GetOutDataSize();
    if (size <= 0) return;
    std::vector<uint8_t> scratch;
    try {
      scratch.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      return;
    }
    const int32_t written = e.OutBuffer(scratch.data(), size);
    for (int32_t i = 0; i < written; ++i) total += scratch[static_cast<size_t>(i)];
  });
  m_calculating = false;
  return static_cast<int32_t>(total);
}

// ---- commands and phases

int64_t CQvCommand::GetCommandSize() const {
  int64_t total = 0;
  for (const CQvElementBase* e : m_elements) {
    const int32_t size = e != nullptr ? e->GetOutDataSize() : 0;
    if (size > 0) total += size;
  }
  return total;
}

int32_t CQvCommand::MakeCommand(CQvCommandBuffer& buffer) const {
  if (m_elements.empty()) return 0;
  for (const CQvElementBase* e : m_elements) {
    if (e == nullptr) return 0;
    const int32_t size = e->GetOutDataSize();
    if (size == 0) {
      if (e->GetDefaultOutputType() == 1) continue;
      return 0;
    }
    if (size < 0 || !buffer.IsEnough(size)) return 0;
    const int32_t written = e->OutBuffer(buffer.GetCurrent(), buffer.Remaining());
    if (written <= 0) return 0;
    buffer.AddWritePosition(written);
  }
  return buffer.GetPosition();
}

int64_t CQvPhase::GetCommandSizeMax() const {
  int64_t most = 0;
  for (const CQvCommand* c : m_commands) {
    const int64_t size = c != nullptr ? c->GetCommandSize() : 0;
    if (size > most) most = size;
  }
  return most;
}

int32_t CQvPhase::MakeupCommand(int32_t index, CQvCommandBuffer& buffer) const {
  const CQvCommand* command = GetCommand(index);
  return command != nullptr ? command->MakeCommand(buffer) : 0;
}

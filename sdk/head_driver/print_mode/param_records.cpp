#include "sdk/head_driver/print_mode/param_records.h"

#include <cstring>

#include "sdk/common/tdff/tdff_error.h"
#include "sdk/head_driver/print_mode/pm_index_tags.h"

namespace {

uint64_t align8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

bool is_custom_item(int32_t tag) { return tag >= PMI_TAG_VALUE_CHECK && tag <= PMI_TAG_COUNT_FLAG; }

// Bytes of the value area of one item; 0 for items that go into fields.
uint64_t area_size(const CEntryData& item) {
  switch (item.GetTag()) {
    case PMI_TAG_VALUE_RANGES:
    case PMI_TAG_VALUE_LIST:
    case PMI_TAG_COUNT_RANGES:
      return align8(static_cast<uint64_t>(item.GetCount()) * 4);
    case PMI_TAG_NAME:
      // Always terminated, whatever the file's last byte was.
      return align8((item.GetCount() < PMI_NAME_MAX ? item.GetCount() : PMI_NAME_MAX) + 1);
    case PMI_TAG_DEFAULT: {
      // Room for the count at the widest element, so a reader that takes
      // the values by the parameter's type never reads past the area.
      const uint64_t widest = static_cast<uint64_t>(item.GetCount()) * 8;
      return align8(widest > item.GetByteSize() ? widest : item.GetByteSize());
    }
    default:
      return 0;
  }
}

class Areas {
 public:
  explicit Areas(uint8_t* next) : m_next(next) {}
  // A zeroed area of the item's size.
  uint8_t* Take(const CEntryData& item) {
    const uint64_t size = area_size(item);
    uint8_t* area = m_next;
    std::memset(area, 0, static_cast<size_t>(size));
    m_next += size;
    return area;
  }

 private:
  uint8_t* m_next;
};

int32_t* copy_ints(Areas& areas, const CEntryData& item) {
  int32_t* area = reinterpret_cast<int32_t*>(areas.Take(item));
  const std::vector<int32_t> values = EntryInts(item);
  if (!values.empty()) std::memcpy(area, values.data(), values.size() * sizeof(int32_t));
  return area;
}

char* copy_name(Areas& areas, const CEntryData& item) {
  char* area = reinterpret_cast<char*>(areas.Take(item));
  const uint32_t n = item.GetCount() < PMI_NAME_MAX ? item.GetCount() : PMI_NAME_MAX;
  if (item.GetValuePtr() != nullptr && n > 0) std::memcpy(area, item.GetValuePtr(), n);
  area[n] = '\0';
  return area;
}

void* copy_default(Areas& areas, const CEntryData& item) {
  uint8_t* area = areas.Take(item);
  if (item.GetByteSize() != 0) std::memcpy(area, item.GetValuePtr(), item.GetByteSize());
  return area;
}

}  // namespace

std::vector<int32_t> EntryInts(const CEntryData& item) {
  std::vector<int32_t> out(item.GetCount(), 0);
  const auto* bytes = static_cast<const uint8_t*>(item.GetValuePtr());
  if (bytes == nullptr) return out;
  const uint32_t width = CDirectoryEntry::GetTypeSize(item.GetType());
  for (uint32_t i = 0; i < item.GetCount(); ++i) {
    const uint8_t* e = bytes + static_cast<size_t>(i) * width;
    switch (item.GetType()) {
      case TDFF_TYPE_UINT8:
        out[i] = e[0];
        break;
      case TDFF_TYPE_SINT8:
        out[i] = static_cast<int8_t>(e[0]);
        break;
      case TDFF_TYPE_UINT16: {
        uint16_t v;
        std::memcpy(&v, e, 2);
        out[i] = v;
        break;
      }
      case TDFF_TYPE_SINT16: {
        int16_t v;
        std::memcpy(&v, e, 2);
        out[i] = v;
        break;
      }
      case TDFF_TYPE_UINT32:
      case TDFF_TYPE_SINT32:
        std::memcpy(&out[i], e, 4);
        break;
      case TDFF_TYPE_UINT64:
      case TDFF_TYPE_SINT64: {
        int64_t v;
        std::memcpy(&v, e, 8);
        out[i] = static_cast<int32_t>(v);
        break;
      }
      default:
        break;
    }
  }
  return out;
}

bool EntryFirstInt(const CEntryData& item, int32_t* value) {
  if (item.GetCount() == 0) return false;
  *value = EntryInts(item).front();
  return true;
}

uint64_t ParamRecordsSize(const std::vector<const PARAM_ITEMS*>& params, bool custom) {
  const uint64_t record = custom ? sizeof(CUSTOM_PARAMID_INFO) : sizeof(PARAMID_INFO);
  uint64_t total = record * params.size();
  for (const PARAM_ITEMS* p : params) {
    for (const CEntryData& item : p->items) {
      if (custom && !is_custom_item(item.GetTag())) continue;
      total += area_size(item);
    }
  }
  return total;
}

namespace {

// The items both record kinds carry: the value and count checks and the
// defaults. False for an item that is not one of them.
template <typename Record>
bool fill_check_item(Record& rec, Areas& areas, const CEntryData& item) {
  switch (item.GetTag()) {
    case PMI_TAG_VALUE_CHECK:
      EntryFirstInt(item, &rec.value_check_kind);
      return true;
    case PMI_TAG_VALUE_RANGES:
      rec.value_ranges = reinterpret_cast<RANGE_INFO*>(copy_ints(areas, item));
      rec.value_range_num = static_cast<int32_t>(item.GetCount() / 2);
      return true;
    case PMI_TAG_VALUE_LIST:
      rec.value_list = copy_ints(areas, item);
      rec.value_list_num = item.GetCount();
      return true;
    case PMI_TAG_DEFAULT:
      rec.default_values = copy_default(areas, item);
      rec.default_num = static_cast<decltype(rec.default_num)>(item.GetCount());
      return true;
    case PMI_TAG_COUNT_RANGES:
      rec.count_ranges = reinterpret_cast<RANGE_INFO*>(copy_ints(areas, item));
      rec.count_range_num = static_cast<int32_t>(item.GetCount() / 2);
      return true;
    case PMI_TAG_COUNT_FLAG:
      EntryFirstInt(item, &rec.count_flag);
      return true;
    default:
      return false;
  }
}

}  // namespace

void FillParamRecords(const std::vector<const PARAM_ITEMS*>& params, void* buffer) {
  auto* records = static_cast<PARAMID_INFO*>(buffer);
  Areas areas(static_cast<uint8_t*>(buffer) + sizeof(PARAMID_INFO) * params.size());
  for (size_t r = 0; r < params.size(); ++r) {
    PARAMID_INFO& rec = records[r];
    std::memset(&rec, 0, sizeof(rec));
    rec.param_id = params[r]->param_id;
    rec.public_id = PMI_NO_PUBLIC_ID;
    bool count_check_given = false;
    for (const CEntryData& item : params[r]->items) {
      if (fill_check_item(rec, areas, item)) continue;
      switch (item.GetTag()) {
        case PMI_TAG_VALUE_TYPE:
          EntryFirstInt(item, &rec.value_type);
          break;
        case PMI_TAG_ATTRIBUTE:
          EntryFirstInt(item, &rec.attribute);
          break;
        case PMI_TAG_NAME:
          rec.name = copy_name(areas, item);
          break;
        case PMI_TAG_COUNT_CHECK:
          count_check_given = EntryFirstInt(item, &rec.count_check_kind);
          break;
        case PMI_TAG_PUBLIC_ID:
          EntryFirstInt(item, &rec.public_id);
          break;
        default:
          break;
      }
    }
    if (!count_check_given) {
      rec.count_check_kind = 0;
      rec.count_flag = rec.value_type < 0 ? 1 : 0;
    }
  }
}

void FillCustomParamRecords(const std::vector<const PARAM_ITEMS*>& params, void* buffer) {
  auto* records = static_cast<CUSTOM_PARAMID_INFO*>(buffer);
  Areas areas(static_cast<uint8_t*>(buffer) + sizeof(CUSTOM_PARAMID_INFO) * params.size());
  for (size_t r = 0; r < params.size(); ++r) {
    CUSTOM_PARAMID_INFO& rec = records[r];
    std::memset(&rec, 0, sizeof(rec));
    rec.param_id = params[r]->param_id;
    for (const CEntryData& item : params[r]->items) {
      if (fill_check_item(rec, areas, item)) continue;
      if (item.GetTag() == PMI_TAG_COUNT_CHECK) EntryFirstInt(item, &rec.count_check_kind);
    }
    rec.value_check_given = rec.value_check_kind != 0 ? 1 : 0;
    rec.count_check_given = rec.count_check_kind != 0 ? 1 : 0;
    rec.default_given = rec.default_num > 0 ? 1 : 0;
  }
}

uint32_t HandOutParamRecords(const std::vector<const PARAM_ITEMS*>& params, bool custom, void* buffer,
                             uint32_t* count, uint32_t* size) {
  if (size == nullptr) return TDFF_ERR_PARAM;
  if (params.empty()) {
    if (count != nullptr) *count = 0;
    *size = 0;
    return 0;
  }
  const uint64_t needed = ParamRecordsSize(params, custom);
  if (needed > UINT32_MAX) return TDFF_ERR_PARAM;
  if (count != nullptr) *count = static_cast<uint32_t>(params.size());
  if (buffer == nullptr || *size < needed) {
    *size = static_cast<uint32_t>(needed);
    return TDFF_ERR_INSUFFICENT_BUFFER;
  }
  *size = static_cast<uint32_t>(needed);
  if (custom) {
    FillCustomParamRecords(params, buffer);
  } else {
    FillParamRecords(params, buffer);
  }
  return 0;
}

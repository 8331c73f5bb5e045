#include "sdk/halftone/cmm/profile/icc_tags.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t kHeaderBytes = 128;
constexpr int64_t kEntryBytes = 12;

// Bytes of data behind the stream, -1 when it cannot tell.
int64_t stream_length(CMStream* stream) { return stream->length != nullptr ? stream->length(stream) : -1; }

void free_entries(icc_tag_table* table) {
  ISMCM_Heap_Free(table->entries);
  table->entries = nullptr;
  table->count = 0;
}

}  // namespace

icc_tag_table* icc_tag_table_create_null() {
  auto* table = static_cast<icc_tag_table*>(ISMCM_Heap_Alloc(1, sizeof(icc_tag_table)));
  if (table == nullptr) return nullptr;
  table->entries = nullptr;
  table->count = 0;
  return table;
}

int32_t icc_tag_table_read(CMStream* stream, int32_t base, icc_tag_table* table) {
  if (stream == nullptr || table == nullptr || base < 0) return -1;
  free_entries(table);
  uint32_t count = 0;
  if (ismps_io_readMSBUInt(stream, &count, base + 128) != 0) return -1;
  // The directory must end inside the profile: this bounds every allocation
  // sized from the count by the profile's own length.
  const int64_t length = stream_length(stream);
  const int64_t end = base + kHeaderBytes + 4 + kEntryBytes * static_cast<int64_t>(count);
  if (length < 0 || end > length) return -1;
  if (count == 0) return 0;
  auto* entries = static_cast<icc_tag_entry*>(
      ISMCM_Heap_Alloc(static_cast<int32_t>(count), static_cast<int32_t>(sizeof(icc_tag_entry))));
  if (entries == nullptr) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t at = base + 132 + static_cast<int32_t>(12 * i);
    icc_tag_entry& e = entries[i];
    if (ismps_io_readFully(stream, e.signature, at, 4) != 0 || ismps_io_readMSBUInt(stream, &e.offset, at + 4) != 0 ||
        ismps_io_readMSBUInt(stream, &e.size, at + 8) != 0) {
      ISMCM_Heap_Free(entries);
      return -1;
    }
  }
  table->entries = entries;
  table->count = static_cast<int32_t>(count);
  return 0;
}

void icc_tag_table_destroy(icc_tag_table* table) {
  if (table == nullptr) return;
  free_entries(table);
  ISMCM_Heap_Free(table);
}

// ---- element cache ----------------------------------------------------------

icc_tagged_data* icc_tagged_data_init(CMStream* stream, int32_t base) {
  if (stream == nullptr) return nullptr;
  auto* cache = static_cast<icc_tagged_data*>(ISMCM_Heap_Alloc(1, sizeof(icc_tagged_data)));
  if (cache == nullptr) return nullptr;
  icc_tag_table* table = icc_tag_table_create_null();
  if (table == nullptr || icc_tag_table_read(stream, base, table) != 0) {
    icc_tag_table_destroy(table);
    ISMCM_Heap_Free(cache);
    return nullptr;
  }
  // The count is bounded by the profile's length, so count + 5 cannot wrap.
  const int32_t capacity = table->count + 5;
  auto* items = static_cast<icc_tagged_item*>(ISMCM_Heap_Alloc(capacity, sizeof(icc_tagged_item)));
  if (items == nullptr) {
    icc_tag_table_destroy(table);
    ISMCM_Heap_Free(cache);
    return nullptr;
  }
  for (int32_t i = 0; i < table->count; ++i) {
    const icc_tag_entry& e = table->entries[i];
    icc_tagged_item& item = items[i];
    std::memcpy(item.signature, e.signature, 4);
    // Sizes and offsets of 2^31 or more cannot lie inside a profile we read;
    // they are kept negative and refused when the element is loaded.
    item.size = static_cast<int32_t>(e.size);
    const int64_t offset = static_cast<int64_t>(base) + e.offset;
    item.offset = offset > INT32_MAX ? -1 : static_cast<int32_t>(offset);
    item.data = nullptr;
    item.isStatic = 0;
    item.owner = cache;
    item.references = 0;
  }
  cache->stream = stream;
  cache->count = table->count;
  cache->items = items;
  cache->capacity = capacity;
  icc_tag_table_destroy(table);
  return cache;
}

icc_tagged_item* icc_tagged_data_get_item_at(icc_tagged_data* cache, int32_t index) {
  if (cache == nullptr || index < 0 || index >= cache->count) return nullptr;
  icc_tagged_item* item = &cache->items[index];
  if (item->data != nullptr || item->isStatic != 0) {
    ++item->references;
    return item;
  }
  // An element that reaches past the end of the profile, or whose read comes
  // up short, fails: its bytes would otherwise be whatever the heap held.
  const int64_t length = stream_length(cache->stream);
  if (item->size <= 0 || item->offset < 0 || length < 0 ||
      static_cast<int64_t>(item->offset) + item->size > length)
    return nullptr;
  auto* data = static_cast<uint8_t*>(ISMCM_Heap_Alloc(item->size, 1));
  if (data == nullptr) return nullptr;
  if (ismps_io_readFully(cache->stream, data, item->offset, item->size) != 0) {
    ISMCM_Heap_Free(data);
    return nullptr;
  }
  item->data = data;
  ++item->references;
  return item;
}

icc_tagged_item* icc_tagged_data_get_item(icc_tagged_data* cache, const ISMPS_ElementTag* tag) {
  if (cache == nullptr || tag == nullptr) return nullptr;
  for (int32_t i = 0; i < cache->count; ++i) {
    if (std::memcmp(cache->items[i].signature, tag->signature, 4) == 0) return icc_tagged_data_get_item_at(cache, i);
  }
  return nullptr;
}

void icc_tagged_data_release_item(icc_tagged_item* item) {
  if (item == nullptr) return;
  const int32_t was = item->references;
  --item->references;
  if (was <= 1 && item->isStatic == 0) {
    ISMCM_Heap_Free(item->data);
    item->data = nullptr;
    item->references = 0;
  }
}

void icc_tagged_data_close(icc_tagged_data* cache) {
  if (cache == nullptr) return;
  for (int32_t i = 0; i < cache->count; ++i) {
    if (cache->items[i].isStatic == 0) ISMCM_Heap_Free(cache->items[i].data);
  }
  ISMCM_Heap_Free(cache->items);
  ISMCM_Heap_Free(cache);
}

// ---- element services ---------------------------------------------------------

int32_t ISMPS_GetProfileCountElement(ISM_CMProfile profile, int32_t* count) {
  if (profile == nullptr || count == nullptr) return ISM_CM_ERR_ARGUMENT;
  *count = profile->counttag(profile);
  return ISM_CM_OK;
}

int32_t ISMPS_GetProfileElementTag(ISM_CMProfile profile, int32_t index, ISMPS_ElementTag* tag) {
  if (profile == nullptr || tag == nullptr || index < 0 || profile->elements == nullptr ||
      index >= profile->elements->count)
    return ISM_CM_ERR_ARGUMENT;
  const icc_tagged_item& item = profile->elements->items[index];
  std::memcpy(tag->signature, item.signature, 4);
  tag->signature[4] = '\0';
  tag->size = item.size;
  tag->offset = item.offset;
  return ISM_CM_OK;
}

int32_t ISMPS_GetProfileElement(ISM_CMProfile profile, const ISMPS_ElementTag* tag, void* destination) {
  if (profile == nullptr || tag == nullptr || destination == nullptr || tag->size <= 0) return ISM_CM_ERR_ARGUMENT;
  icc_tagged_data* cache = profile->elements;
  // Load the entry the tag names: with one signature listed twice, the first
  // entry's bytes may be fewer than the size the caller's buffer was made for.
  int32_t index = -1;
  for (int32_t i = 0; cache != nullptr && i < cache->count; ++i) {
    const icc_tagged_item& item = cache->items[i];
    if (std::memcmp(item.signature, tag->signature, 4) == 0 && item.offset == tag->offset && item.size == tag->size) {
      index = i;
      break;
    }
  }
  if (index < 0) return ISM_CM_ERR_ARGUMENT;
  icc_tagged_item* item = icc_tagged_data_get_item_at(cache, index);
  if (item == nullptr || item->data == nullptr) {
    icc_tagged_data_release_item(item);
    return ISM_CM_ERR_PROFILE;
  }
  ISMCM_MemCopy(destination, item->data, tag->size);
  icc_tagged_data_release_item(item);
  return ISM_CM_OK;
}

// ---- tag-manager entries --------------------------------------------------------

void icc_tagman_install(ISM_CMProfile profile) {
  profile->counttag = cmm_entry_tagman_counttag;
  profile->findfirsttag = cmm_entry_tagman_findfirsttag;
  profile->findnexttag = cmm_entry_tagman_findnexttag;
  profile->jumptotagelement = cmm_entry_tagman_jumptotagelement;
  profile->XYZtoLAB = cmm_entry_tagman_XYZtoLAB;
  profile->LABtoXYZ = cmm_entry_tagman_LABtoXYZ;
}

int32_t cmm_entry_tagman_counttag(ISM_CMProfile profile) {
  return profile == nullptr || profile->tags == nullptr ? 0 : profile->tags->count;
}

int32_t cmm_entry_tagman_findfirsttag(ISM_CMProfile profile, uint32_t* signature, uint32_t* size) {
  profile->cursor = -1;
  return cmm_entry_tagman_findnexttag(profile, signature, size);
}

int32_t cmm_entry_tagman_findnexttag(ISM_CMProfile profile, uint32_t* signature, uint32_t* size) {
  if (profile->cursor + 1 >= cmm_entry_tagman_counttag(profile)) return 1;
  ++profile->cursor;
  const icc_tag_entry& e = profile->tags->entries[profile->cursor];
  if (signature != nullptr) std::memcpy(signature, e.signature, 4);
  if (size != nullptr) *size = e.size;
  return 0;
}

int32_t cmm_entry_tagman_jumptotagelement(ISM_CMProfile profile, uint32_t signature) {
  const int32_t count = cmm_entry_tagman_counttag(profile);
  for (int32_t i = 0; i < count; ++i) {
    const icc_tag_entry& e = profile->tags->entries[i];
    if (std::memcmp(e.signature, &signature, 4) != 0) continue;
    const int64_t length = stream_length(profile->stream);
    if (e.offset > profile->summary.size || length < 0 || e.offset > length) return 1;
    return profile->stream->seek(profile->stream, static_cast<int32_t>(e.offset), CM_SEEK_START) == 0 ? 0 : 1;
  }
  return 1;
}

namespace {

constexpr double kLinearSlope = 7.787037037037037;
constexpr double kLinearOffset = 0.1379310344827586;

double lab_f(double t) { return t > 0.008856 ? std::cbrt(t) : kLinearSlope * t + kLinearOffset; }
double lab_f_inverse(double f) {
  return f > 0.2068930344229638 ? f * f * f : (f - kLinearOffset) * 0.12841854934601665;
}

struct LightnessTables {
  std::array<uint8_t, 256> yToL{};
  std::array<uint8_t, 256> lToY{};
  LightnessTables() {
    for (int i = 0; i < 256; ++i) {
      const double l = std::floor((116.0 * lab_f(i / 255.0) - 16.0) * 255.0 / 100.0);
      yToL[i] = static_cast<uint8_t>(l < 0 ? 0 : (l > 255 ? 255 : l));
      const double y = std::floor(255.0 * lab_f_inverse((i * 100.0 / 255.0 + 16.0) / 116.0));
      lToY[i] = static_cast<uint8_t>(y < 0 ? 0 : (y > 255 ? 255 : y));
    }
  }
};

const LightnessTables& lightness_tables() {
  static const LightnessTables tables;
  return tables;
}

uint8_t clamp_byte(double v) { return v < 0 ? 0 : (v >= 255 ? 255 : static_cast<uint8_t>(v)); }

}  // namespace

int32_t cmm_entry_tagman_XYZtoLAB(ISM_CMProfile, const uint8_t* in, uint8_t* out) {
  const double fx = lab_f(in[0] / 255.0);
  const double fy = lab_f(in[1] / 255.0);
  const double fz = lab_f(in[2] / 255.0);
  out[0] = lightness_tables().yToL[in[1]];
  out[1] = clamp_byte(500.0 * (fx - fy) + 128.0);
  out[2] = clamp_byte(200.0 * (fy - fz) + 128.0);
  return 0;
}

int32_t cmm_entry_tagman_LABtoXYZ(ISM_CMProfile, const uint8_t* in, uint8_t* out) {
  const double fy = (in[0] * 0.39215686274509803 + 16.0) / 116.0;
  const double vx = lab_f_inverse(fy + (in[1] - 128) / 500.0);
  const double vz = lab_f_inverse(fy - (in[2] - 128) / 200.0);
  auto scale = [](double v) {
    const double s = std::floor(cm_max(0.0, v) * 255.99);
    return static_cast<uint8_t>(s > 255 ? 255 : s);
  };
  out[0] = scale(vx);
  out[1] = lightness_tables().lToY[in[0]];
  out[2] = scale(vz);
  return 0;
}

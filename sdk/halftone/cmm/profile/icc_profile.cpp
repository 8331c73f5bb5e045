#include "sdk/halftone/cmm/profile/icc_profile.h"

#include <cstring>

#include "sdk/halftone/cmm/profile/icc_tags.h"

// ---- byte-order converters ------------------------------------------------

uint32_t swap_uint_order(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
uint16_t swap_ushort_order(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t noop_uint(uint32_t v) { return v; }
uint16_t noop_ushort(uint16_t v) { return v; }

namespace {

// The host is little-endian: big-endian data is swapped, little-endian passed.
void bind_uint() {
  byteorder_uint_host2msb = swap_uint_order;
  byteorder_uint_msb2host = swap_uint_order;
  byteorder_uint_host2lsb = noop_uint;
  byteorder_uint_lsb2host = noop_uint;
}
void bind_ushort() {
  byteorder_ushort_host2msb = swap_ushort_order;
  byteorder_ushort_msb2host = swap_ushort_order;
  byteorder_ushort_host2lsb = noop_ushort;
  byteorder_ushort_lsb2host = noop_ushort;
}
uint32_t autodetect_uint_order_msb(uint32_t v) {
  bind_uint();
  return swap_uint_order(v);
}
uint32_t autodetect_uint_order_lsb(uint32_t v) {
  bind_uint();
  return v;
}
uint16_t autodetect_ushort_order_msb(uint16_t v) {
  bind_ushort();
  return swap_ushort_order(v);
}
uint16_t autodetect_ushort_order_lsb(uint16_t v) {
  bind_ushort();
  return v;
}

}  // namespace

uint32_t (*byteorder_uint_host2msb)(uint32_t) = autodetect_uint_order_msb;
uint32_t (*byteorder_uint_msb2host)(uint32_t) = autodetect_uint_order_msb;
uint16_t (*byteorder_ushort_host2msb)(uint16_t) = autodetect_ushort_order_msb;
uint16_t (*byteorder_ushort_msb2host)(uint16_t) = autodetect_ushort_order_msb;
uint32_t (*byteorder_uint_host2lsb)(uint32_t) = autodetect_uint_order_lsb;
uint32_t (*byteorder_uint_lsb2host)(uint32_t) = autodetect_uint_order_lsb;
uint16_t (*byteorder_ushort_host2lsb)(uint16_t) = autodetect_ushort_order_lsb;
uint16_t (*byteorder_ushort_lsb2host)(uint16_t) = autodetect_ushort_order_lsb;

uint32_t ismps_sig_of(const void* bytes4) {
  const auto* b = static_cast<const uint8_t*>(bytes4);
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

// ---- stream primitives ----------------------------------------------------

CMStream* ismps_io_open(const ISM_CMIO* io, int32_t read, int32_t write) {
  return ISMCM_fileio_open(io, read, write);
}

int32_t ismps_io_close(CMStream* stream) { return stream->close(stream); }

int32_t ismps_io_readFully(CMStream* stream, void* buffer, int32_t offset, int32_t length) {
  if (length <= 0) return 0;
  // A negative offset is a tag offset of 2^31 or more: no profile we accept
  // reaches that far, so the read fails rather than starting somewhere else.
  if (offset < 0) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t at = offset;
  int32_t left = length;
  while (left > 0) {
    if (at > INT32_MAX) return -1;
    if (stream->seek(stream, static_cast<int32_t>(at), CM_SEEK_START) != 0) return -1;
    const int32_t got = stream->read(stream, out, left);
    if (got <= 0) return -1;
    out += got;
    at += got;
    left -= got;
  }
  return 0;
}

int32_t ismps_io_readMSBUInt(CMStream* stream, uint32_t* destination, int32_t offset) {
  if (destination == nullptr) return -1;
  uint32_t raw = 0;
  if (ismps_io_readFully(stream, &raw, offset, 4) != 0) return -1;
  *destination = byteorder_uint_msb2host(raw);
  return 0;
}

int32_t ismps_io_readUShort(CMStream* stream, uint16_t* destination, int32_t offset) {
  if (destination == nullptr) return -1;
  return ismps_io_readFully(stream, destination, offset, 2);
}

int32_t ismps_io_readMSBUShort(CMStream* stream, uint16_t* destination, int32_t offset) {
  if (destination == nullptr) return -1;
  uint16_t raw = 0;
  if (ismps_io_readFully(stream, &raw, offset, 2) != 0) return -1;
  *destination = byteorder_ushort_msb2host(raw);
  return 0;
}

int32_t ismps_io_read16fixed16(CMStream* stream, int16_t* integer, uint16_t* fraction, int32_t offset) {
  if (integer == nullptr || fraction == nullptr) return -1;
  uint16_t whole = 0;
  if (ismps_io_readMSBUShort(stream, &whole, offset) != 0) return -1;
  if (ismps_io_readMSBUShort(stream, fraction, offset + 2) != 0) return -1;
  *integer = static_cast<int16_t>(whole);
  return 0;
}

int32_t ismps_io_readXYZNumber(CMStream* stream, uint16_t* xyz6, int32_t offset) {
  if (xyz6 == nullptr) return -1;
  for (int i = 0; i < 3; ++i) {
    int16_t integer = 0;
    if (ismps_io_read16fixed16(stream, &integer, &xyz6[2 * i + 1], offset + 4 * i) != 0) return -1;
    xyz6[2 * i] = static_cast<uint16_t>(integer);
  }
  return 0;
}

// ---- header ---------------------------------------------------------------

int32_t ismps_major_version(const ISMPS_ProfileHeader& header) {
  const int32_t nibble = header.version >> 4;
  return nibble >= 8 ? nibble - 16 : nibble;
}

namespace {

uint8_t swap_nibbles(uint8_t b) { return static_cast<uint8_t>((b >> 4) | (b << 4)); }

}  // namespace

int32_t icc_header_read(CMStream* stream, int32_t base, ISMPS_ProfileHeader* h) {
  if (stream == nullptr || h == nullptr) return -1;
  auto raw = [&](void* to, int32_t at, int32_t n) { return ismps_io_readFully(stream, to, base + at, n) == 0; };
  if (ismps_io_readMSBUInt(stream, &h->size, base + 0) != 0) return -1;
  if (!raw(h->cmmType, 4, 4)) return -1;
  if (!raw(&h->version, 8, 1)) return -1;
  h->version = swap_nibbles(h->version);
  if (!raw(&h->subVersion, 9, 1)) return -1;
  h->subVersion = swap_nibbles(h->subVersion);
  if (!raw(h->versionReserved, 10, 2) || !raw(h->deviceClass, 12, 4) || !raw(h->colourSpace, 16, 4) ||
      !raw(h->pcs, 20, 4))
    return -1;
  for (int i = 0; i < 6; ++i) {
    if (ismps_io_readMSBUShort(stream, &h->dateTime[i], base + 24 + 2 * i) != 0) return -1;
  }
  if (!raw(h->magic, 36, 4) || !raw(h->platform, 40, 4)) return -1;
  uint8_t flagByte = 0;
  if (!raw(&flagByte, 44, 1)) return -1;
  for (int i = 0; i < 8; ++i) h->vendorFlagsHigh[i] = (flagByte >> i) & 1;
  if (!raw(&flagByte, 45, 1)) return -1;
  for (int i = 0; i < 8; ++i) h->vendorFlagsLow[i] = (flagByte >> i) & 1;
  uint16_t iccFlags = 0;
  if (ismps_io_readMSBUShort(stream, &iccFlags, base + 46) != 0) return -1;
  h->iccFlags = iccFlags;
  if (!raw(h->manufacturer, 48, 4) || !raw(h->model, 52, 4) || !raw(h->attributes, 56, 8)) return -1;
  if (ismps_io_readUShort(stream, &h->intentHigh, base + 64) != 0) return -1;
  if (ismps_io_readUShort(stream, &h->intentLow, base + 66) != 0) return -1;
  uint16_t xyz[6];
  if (ismps_io_readXYZNumber(stream, xyz, base + 68) != 0) return -1;
  for (int i = 0; i < 3; ++i) h->illuminant[i] = ISMPS_Fixed{static_cast<int16_t>(xyz[2 * i]), xyz[2 * i + 1]};
  if (!raw(h->creator, 80, 4) || !raw(h->profileId, 84, 16) || !raw(h->reserved, 100, 28)) return -1;
  return 0;
}

int32_t icc_header_is_valid(const ISMPS_ProfileHeader* header) {
  return header != nullptr && std::memcmp(header->magic, "acsp", 4) == 0 ? 1 : 0;
}

// ---- the open profile -------------------------------------------------------

namespace {

void fill_summary(ISMPS_HeaderSummary& s, const ISMPS_ProfileHeader& h) {
  s.size = h.size;
  s.cmmType = ismps_sig_of(h.cmmType);
  // The header record keeps the nibbles exchanged; the summary keeps the bytes.
  s.version = (static_cast<uint32_t>(swap_nibbles(h.version)) << 8) | swap_nibbles(h.subVersion);
  s.deviceClass = ismps_sig_of(h.deviceClass);
  s.colourSpace = ismps_sig_of(h.colourSpace);
  s.pcs = ismps_sig_of(h.pcs);
  std::memcpy(s.dateTime, h.dateTime, sizeof s.dateTime);
  s.magic = ismps_sig_of(h.magic);
  s.platform = ismps_sig_of(h.platform);
  uint32_t high = 0;
  uint32_t low = 0;
  for (int i = 0; i < 8; ++i) {
    high |= static_cast<uint32_t>(h.vendorFlagsHigh[i]) << i;
    low |= static_cast<uint32_t>(h.vendorFlagsLow[i]) << i;
  }
  s.flags = high | (low << 8) | (static_cast<uint32_t>(h.iccFlags) << 16);
  s.manufacturer = ismps_sig_of(h.manufacturer);
  s.model = ismps_sig_of(h.model);
  std::memcpy(s.attributes, h.attributes, 8);
  std::memcpy(s.intent, &h.intentHigh, 2);
  std::memcpy(s.intent + 2, &h.intentLow, 2);
  for (int i = 0; i < 3; ++i) {
    s.illuminant[2 * i] = static_cast<uint16_t>(h.illuminant[i].integer);
    s.illuminant[2 * i + 1] = h.illuminant[i].fraction;
  }
  s.creator = ismps_sig_of(h.creator);
  std::memcpy(s.profileId, h.profileId, 16);
  std::memcpy(s.reserved, h.reserved, 28);
}

}  // namespace

int32_t ISMPS_OpenProfile(const ISM_CMIO* io, ISM_CMProfile* result) {
  if (io == nullptr || result == nullptr) {
    if (result != nullptr) *result = nullptr;
    return ISM_CM_ERR_ARGUMENT;
  }
  *result = nullptr;
  CMStream* stream = ismps_io_open(io, 1, 0);
  if (stream == nullptr) return ISM_CM_ERR_OPEN;
  char magic[4];
  if (ismps_io_readFully(stream, magic, 36, 4) != 0 || std::memcmp(magic, "acsp", 4) != 0) {
    ismps_io_close(stream);
    return ISM_CM_ERR_PROFILE;
  }
  auto* profile = static_cast<ISM_CMProfileRec*>(ISMCM_Heap_Alloc(1, sizeof(ISM_CMProfileRec)));
  if (profile == nullptr) {
    ismps_io_close(stream);
    return ISM_CM_ERR_MEMORY;
  }
  ISMCM_MemClear(profile, sizeof(ISM_CMProfileRec));
  profile->io = *io;
  profile->stream = stream;
  ISMPS_ProfileHeader header{};
  if (icc_header_read(stream, 0, &header) != 0 || icc_header_is_valid(&header) == 0) {
    ismps_io_close(stream);
    ISMCM_Heap_Free(profile);
    return ISM_CM_ERR_PROFILE;
  }
  fill_summary(profile->summary, header);
  profile->tags = icc_tag_table_create_null();
  if (profile->tags == nullptr) {
    ismps_io_close(stream);
    ISMCM_Heap_Free(profile);
    return ISM_CM_ERR_PROFILE;
  }
  if (icc_tag_table_read(stream, 0, profile->tags) != 0 ||
      (profile->elements = icc_tagged_data_init(stream, 0)) == nullptr) {
    icc_tag_table_destroy(profile->tags);
    ismps_io_close(stream);
    ISMCM_Heap_Free(profile);
    return ISM_CM_ERR_OPEN;
  }
  icc_tagman_install(profile);
  if (profile->summary.deviceClass == ismps_sig("nmcl")) {
    ISMPS_CloseProfile(profile);
    return ISM_CM_ERR_UNSUPPORTED;
  }
  *result = profile;
  return ISM_CM_OK;
}

int32_t ISMPS_CloseProfile(ISM_CMProfile profile) {
  if (profile == nullptr) return ISM_CM_ERR_ARGUMENT;
  icc_tagged_data_close(profile->elements);
  icc_tag_table_destroy(profile->tags);
  ismps_io_close(profile->stream);
  ISMCM_Heap_Free(profile);
  return ISM_CM_OK;
}

int32_t ISMPS_GetProfileHeader(ISM_CMProfile profile, ISMPS_ProfileHeader* header) {
  if (profile == nullptr || header == nullptr) return ISM_CM_ERR_ARGUMENT;
  return icc_header_read(profile->stream, 0, header) == 0 ? ISM_CM_OK : ISM_CM_ERR_UNSUPPORTED;
}

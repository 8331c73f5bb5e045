#pragma once
// The ICC profile reader's lowest layer: byte-order converters, the stream
// primitives, the 128-byte header, and the open-profile handle.

#include <cstdint>

#include "sdk/halftone/cmm/interface/cm_services.h"
#include "sdk/halftone/cmm/interface/ism_cm.h"

// ---- byte-order converters ------------------------------------------------
// Bound lazily on first use; every binder installs the same targets.

extern uint32_t (*byteorder_uint_host2msb)(uint32_t);
extern uint32_t (*byteorder_uint_msb2host)(uint32_t);
extern uint16_t (*byteorder_ushort_host2msb)(uint16_t);
extern uint16_t (*byteorder_ushort_msb2host)(uint16_t);
extern uint32_t (*byteorder_uint_host2lsb)(uint32_t);
extern uint32_t (*byteorder_uint_lsb2host)(uint32_t);
extern uint16_t (*byteorder_ushort_host2lsb)(uint16_t);
extern uint16_t (*byteorder_ushort_lsb2host)(uint16_t);

uint32_t swap_uint_order(uint32_t v);
uint16_t swap_ushort_order(uint16_t v);
uint32_t noop_uint(uint32_t v);
uint16_t noop_ushort(uint16_t v);

// ---- stream primitives (0 or -1) ------------------------------------------

CMStream* ismps_io_open(const ISM_CMIO* io, int32_t read, int32_t write);
int32_t ismps_io_close(CMStream* stream);
int32_t ismps_io_readFully(CMStream* stream, void* buffer, int32_t offset, int32_t length);
int32_t ismps_io_readMSBUInt(CMStream* stream, uint32_t* destination, int32_t offset);
int32_t ismps_io_readUShort(CMStream* stream, uint16_t* destination, int32_t offset);
int32_t ismps_io_readMSBUShort(CMStream* stream, uint16_t* destination, int32_t offset);
int32_t ismps_io_read16fixed16(CMStream* stream, int16_t* integer, uint16_t* fraction, int32_t offset);
int32_t ismps_io_readXYZNumber(CMStream* stream, uint16_t* xyz6, int32_t offset);

// ---- header ---------------------------------------------------------------

// An s15Fixed16 / u16Fixed16 number as its two halves in file order.
struct ISMPS_Fixed {
  int16_t integer;
  uint16_t fraction;
};

struct ISMPS_ProfileHeader {
  uint32_t size;
  char cmmType[4];
  uint8_t version;
  uint8_t subVersion;
  uint8_t versionReserved[2];
  char deviceClass[4];
  char colourSpace[4];
  char pcs[4];
  uint16_t dateTime[6];
  char magic[4];
  char platform[4];
  int32_t vendorFlagsHigh[8];
  int32_t vendorFlagsLow[8];
  int32_t iccFlags;
  char manufacturer[4];
  char model[4];
  uint8_t attributes[8];
  uint16_t intentHigh;
  uint16_t intentLow;
  ISMPS_Fixed illuminant[3];
  char creator[4];
  uint8_t profileId[16];
  uint8_t reserved[28];
};

// Major version: the high nibble of `version`, read as a signed 4-bit number.
int32_t ismps_major_version(const ISMPS_ProfileHeader& header);

int32_t icc_header_read(CMStream* stream, int32_t base, ISMPS_ProfileHeader* header);
int32_t icc_header_is_valid(const ISMPS_ProfileHeader* header);

// ---- the open profile -------------------------------------------------------

struct icc_tag_table;
struct icc_tagged_data;

struct ISMPS_HeaderSummary {
  uint32_t size;
  uint32_t cmmType;
  uint32_t version;  // file byte 8 in bits 8-15, byte 9 in bits 0-7
  uint32_t deviceClass;
  uint32_t colourSpace;
  uint32_t pcs;
  uint16_t dateTime[6];
  uint32_t magic;
  uint32_t platform;
  uint32_t flags;
  uint32_t manufacturer;
  uint32_t model;
  uint8_t attributes[8];
  uint8_t intent[4];
  uint16_t illuminant[6];
  uint32_t creator;
  uint8_t profileId[16];
  uint8_t reserved[28];
};

using CMTagmanCount = int32_t (*)(ISM_CMProfile);
using CMTagmanFind = int32_t (*)(ISM_CMProfile, uint32_t*, uint32_t*);
using CMTagmanJump = int32_t (*)(ISM_CMProfile, uint32_t);
using CMTagmanConvert = int32_t (*)(ISM_CMProfile, const uint8_t*, uint8_t*);

struct ISM_CMProfileRec {
  ISM_CMIO io;
  CMStream* stream;
  CMTagmanCount counttag;
  CMTagmanFind findfirsttag;
  CMTagmanFind findnexttag;
  CMTagmanJump jumptotagelement;
  CMTagmanConvert XYZtoLAB;
  CMTagmanConvert LABtoXYZ;
  int32_t cursor;
  ISMPS_HeaderSummary summary;
  icc_tag_table* tags;
  icc_tagged_data* elements;
};

int32_t ISMPS_OpenProfile(const ISM_CMIO* io, ISM_CMProfile* result);
int32_t ISMPS_CloseProfile(ISM_CMProfile profile);
int32_t ISMPS_GetProfileHeader(ISM_CMProfile profile, ISMPS_ProfileHeader* header);

// A 4-character signature as a number, first character in the high byte.
constexpr uint32_t ismps_sig(const char (&s)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}
uint32_t ismps_sig_of(const void* bytes4);

#pragma once
// The tag directory of an open profile, the element cache that loads tag
// bytes on demand, the element services, and the tag-manager entries.

#include <cstdint>

#include "sdk/halftone/cmm/profile/icc_profile.h"

struct icc_tag_entry {
  char signature[4];
  uint32_t offset;
  uint32_t size;
};

struct icc_tag_table {
  icc_tag_entry* entries;
  int32_t count;
};

struct icc_tagged_data;

struct icc_tagged_item {
  char signature[4];
  int32_t size;
  uint8_t* data;
  int32_t offset;
  int32_t isStatic;
  icc_tagged_data* owner;
  int32_t references;
};

struct icc_tagged_data {
  CMStream* stream;
  int32_t count;
  icc_tagged_item* items;
  int32_t capacity;
};

struct ISMPS_ElementTag {
  char signature[5];
  int32_t size;
  int32_t offset;
};

icc_tag_table* icc_tag_table_create_null();
// Refuses (-1) a count whose directory does not end inside the stream's data,
// so a small profile cannot make it allocate or read a huge directory.
int32_t icc_tag_table_read(CMStream* stream, int32_t base, icc_tag_table* table);
void icc_tag_table_destroy(icc_tag_table* table);

icc_tagged_data* icc_tagged_data_init(CMStream* stream, int32_t base);
// Null when the index is out of range, or when the element's bytes cannot be
// allocated or do not lie entirely inside the stream's data.
icc_tagged_item* icc_tagged_data_get_item_at(icc_tagged_data* cache, int32_t index);
icc_tagged_item* icc_tagged_data_get_item(icc_tagged_data* cache, const ISMPS_ElementTag* tag);
void icc_tagged_data_release_item(icc_tagged_item* item);
void icc_tagged_data_close(icc_tagged_data* cache);

int32_t ISMPS_GetProfileCountElement(ISM_CMProfile profile, int32_t* count);
int32_t ISMPS_GetProfileElementTag(ISM_CMProfile profile, int32_t index, ISMPS_ElementTag* tag);
// Copies the bytes of the entry the element tag names (signature, offset and
// size); -1000 when they cannot be loaded.
int32_t ISMPS_GetProfileElement(ISM_CMProfile profile, const ISMPS_ElementTag* tag, void* destination);

// Tag-manager entries, stored in every handle.
void icc_tagman_install(ISM_CMProfile profile);
int32_t cmm_entry_tagman_counttag(ISM_CMProfile profile);
int32_t cmm_entry_tagman_findfirsttag(ISM_CMProfile profile, uint32_t* signature, uint32_t* size);
int32_t cmm_entry_tagman_findnexttag(ISM_CMProfile profile, uint32_t* signature, uint32_t* size);
int32_t cmm_entry_tagman_jumptotagelement(ISM_CMProfile profile, uint32_t signature);
int32_t cmm_entry_tagman_XYZtoLAB(ISM_CMProfile profile, const uint8_t* in, uint8_t* out);
int32_t cmm_entry_tagman_LABtoXYZ(ISM_CMProfile profile, const uint8_t* in, uint8_t* out);

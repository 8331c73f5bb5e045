#pragma once

// CTKRPQrtResource: one tagged resource in memory (header, tag table and up
// to 64 tag objects) and its conversion from and to bytes, in memory or in a
// file. Reading is bounded by the given bytes throughout: the header, the
// table and every tag must end inside them.

#include <cstdint>

#include "sdk/halftone/resources/tagged/tag_types.h"

class CTKRPQrtResource {
 public:
  static constexpr int kMaxTags = 64;

  CTKRPQrtResource() = default;
  virtual ~CTKRPQrtResource();
  CTKRPQrtResource(const CTKRPQrtResource&) = delete;
  CTKRPQrtResource& operator=(const CTKRPQrtResource&) = delete;

  // Flags bit 0 (or any flag for the memory form) refuses the call.
  virtual bool read(const char* path, int flags);
  virtual bool read(int length, const signed char* bytes, int flags);
  // Replaces the file as a whole: a failure leaves the previous file intact.
  virtual bool write(const char* path, int flags);
  virtual CTKRPRsrcTagBase* create(uint32_t signature, uint32_t type);
  virtual int remove(uint32_t signature);
  virtual void clear();
  virtual int count() const;
  virtual uint32_t list(int index) const;
  virtual const CTKRPRsrcHeader& header() const { return m_header; }
  virtual CTKRPRsrcTagBase* tag(uint32_t signature) const;

  // Writing into memory: the size call assigns the tag offsets and must come
  // first.
  bool _get_write_b_size(int& size);
  bool _write_b_mem(int length, signed char* buffer);

  static CTKRPRsrcTagBase* _new_tagtype(uint32_t code, const char* version) { return TKRPNewTagType(code, version); }

 private:
  bool _read_b(const char* path);
  bool _read_b_mem(int length, const signed char* bytes);
  bool _write_b(const char* path);
  const char* Version() const;

  CTKRPRsrcHeader m_header;
  CTKRPRsrcTagTable m_table;
  CTKRPRsrcTagBase* m_tags[kMaxTags] = {};
};

#pragma once

// An encoder of TDFF documents written from the container format alone,
// independent of the SDK's own TDFF library, so that what the generator
// writes checks the library that reads it. Entries and values are laid out
// the way the format's writer places them: the header, the root at 28, and in
// each directory the entry table followed by its values and sub-directories
// in entry order, back to back.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dtf::sdk_resgen {

class TdffNode {
 public:
  struct Entry {
    int32_t tag = 0;
    uint32_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> value;  // the elements in host order
    std::unique_ptr<TdffNode> child;
  };

  // A sub-directory; the returned node is filled in place.
  TdffNode& dir(int32_t tag);
  void ints(int32_t tag, const std::vector<int32_t>& values);  // signed 32-bit
  void u32(int32_t tag, uint32_t value);                       // one unsigned 32-bit
  void text(int32_t tag, const std::string& text);             // with its terminator
  void date(int32_t tag, const std::array<uint16_t, 6>& date);
  // Any type: count elements whose host-order bytes are given.
  void raw(int32_t tag, uint32_t type, uint32_t count, std::vector<uint8_t> host_bytes);

  const std::vector<Entry>& entries() const { return entries_; }
  // The first sub-directory of that tag, or none.
  TdffNode* subdirectory(int32_t tag);
  // Bytes of this directory's block: table, values and sub-directories.
  uint64_t size() const;
  // Writes the block at `at` of `out`, which is large enough.
  void encode(std::vector<uint8_t>& out, size_t at, bool big_endian) const;

 private:
  std::vector<Entry> entries_;
};

// Element size of a type code; 0 for a code that is no type.
uint32_t tdff_element_size(uint32_t type);

// The whole document: "TDFF", the mark, the version, root offset 28, sixteen
// zero bytes, the root.
std::vector<uint8_t> encode_tdff_document(const TdffNode& root, uint16_t mark, uint8_t version_high = 1,
                                          uint8_t version_low = 0);

}  // namespace dtf::sdk_resgen

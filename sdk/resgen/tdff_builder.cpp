#include "sdk/resgen/tdff_builder.h"

#include <cstring>
#include <stdexcept>

namespace dtf::sdk_resgen {

namespace {

constexpr uint16_t kBigEndianMark = 0x1111;
constexpr uint32_t kSubDirectory = 71;
constexpr uint32_t kText = 51;
constexpr uint32_t kDate = 61;

void put(std::vector<uint8_t>& out, size_t at, uint64_t value, unsigned width, bool big_endian) {
  for (unsigned i = 0; i < width; ++i) {
    const unsigned shift = 8 * (big_endian ? width - 1 - i : i);
    out[at + i] = static_cast<uint8_t>(value >> shift);
  }
}

uint64_t get_host(const uint8_t* p, unsigned width) {
  uint64_t v = 0;
  std::memcpy(&v, p, width);  // the hosts this runs on are little-endian
  return v;
}

// The value's bytes as the file stores them.
std::vector<uint8_t> file_bytes(const TdffNode::Entry& e, bool big_endian) {
  std::vector<uint8_t> out(e.value.size());
  if (e.type == kText) {
    // Every byte but the last inverted; the last stored as zero.
    for (size_t i = 0; i + 1 < e.value.size(); ++i) out[i] = static_cast<uint8_t>(~e.value[i]);
    return out;
  }
  unsigned unit = 1;
  switch (e.type) {
    case 3: case 4: case kDate: unit = 2; break;
    case 5: case 6: case 25: case 26: unit = 4; break;
    case 7: case 8: case 9: unit = 8; break;
    default: unit = 1; break;
  }
  for (size_t at = 0; at + unit <= e.value.size(); at += unit) put(out, at, get_host(&e.value[at], unit), unit, big_endian);
  return out;
}

}  // namespace

uint32_t tdff_element_size(uint32_t type) {
  switch (type) {
    case 1: case 2: case kText: case kSubDirectory: case 99: return 1;
    case 3: case 4: return 2;
    case 5: case 6: return 4;
    case 7: case 8: case 9: case 25: case 26: return 8;
    case kDate: return 12;
    default: return 0;
  }
}

TdffNode& TdffNode::dir(int32_t tag) {
  Entry e;
  e.tag = tag;
  e.type = kSubDirectory;
  e.child = std::make_unique<TdffNode>();
  entries_.push_back(std::move(e));
  return *entries_.back().child;
}

TdffNode* TdffNode::subdirectory(int32_t tag) {
  for (Entry& e : entries_) {
    if (e.tag == tag && e.child) return e.child.get();
  }
  return nullptr;
}

void TdffNode::ints(int32_t tag, const std::vector<int32_t>& values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  raw(tag, 6, static_cast<uint32_t>(values.size()), std::move(bytes));
}

void TdffNode::u32(int32_t tag, uint32_t value) {
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  raw(tag, 5, 1, std::move(bytes));
}

void TdffNode::text(int32_t tag, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  const auto count = static_cast<uint32_t>(bytes.size());
  raw(tag, kText, count, std::move(bytes));
}

void TdffNode::date(int32_t tag, const std::array<uint16_t, 6>& date) {
  std::vector<uint8_t> bytes(12);
  std::memcpy(bytes.data(), date.data(), 12);
  raw(tag, kDate, 1, std::move(bytes));
}

void TdffNode::raw(int32_t tag, uint32_t type, uint32_t count, std::vector<uint8_t> host_bytes) {
  if (host_bytes.size() != static_cast<uint64_t>(tdff_element_size(type)) * count) {
    throw std::invalid_argument("TDFF value size does not match its type and count");
  }
  Entry e;
  e.tag = tag;
  e.type = type;
  e.count = count;
  e.value = std::move(host_bytes);
  entries_.push_back(std::move(e));
}

uint64_t TdffNode::size() const {
  uint64_t total = 4 + 16 * static_cast<uint64_t>(entries_.size());
  for (const Entry& e : entries_) {
    if (e.child) {
      total += e.child->size();
    } else if (e.value.size() > 4) {
      total += e.value.size();
    }
  }
  return total;
}

void TdffNode::encode(std::vector<uint8_t>& out, size_t at, bool big_endian) const {
  put(out, at, entries_.size(), 4, big_endian);
  uint64_t used = 4 + 16 * static_cast<uint64_t>(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const size_t field = at + 4 + 16 * i;
    const uint64_t count = e.child ? e.child->size() : e.count;
    put(out, field, static_cast<uint32_t>(e.tag), 4, big_endian);
    put(out, field + 4, e.type, 4, big_endian);
    put(out, field + 8, count, 4, big_endian);
    if (e.child) {
      put(out, field + 12, used, 4, big_endian);
      e.child->encode(out, at + used, big_endian);
      used += e.child->size();
      continue;
    }
    const std::vector<uint8_t> bytes = file_bytes(e, big_endian);
    if (bytes.size() <= 4) {
      // In the field; the rest of it stays zero.
      if (!bytes.empty()) std::memcpy(&out[field + 12], bytes.data(), bytes.size());
    } else {
      put(out, field + 12, used, 4, big_endian);
      std::memcpy(&out[at + used], bytes.data(), bytes.size());
      used += bytes.size();
    }
  }
}

std::vector<uint8_t> encode_tdff_document(const TdffNode& root, uint16_t mark, uint8_t version_high,
                                          uint8_t version_low) {
  const bool big_endian = mark == kBigEndianMark;
  std::vector<uint8_t> out(28 + root.size(), 0);
  std::memcpy(out.data(), "TDFF", 4);
  out[4] = static_cast<uint8_t>(mark & 0xFF);
  out[5] = static_cast<uint8_t>(mark >> 8);
  put(out, 6, (static_cast<uint16_t>(version_high) << 8) | version_low, 2, big_endian);
  put(out, 8, 28, 4, big_endian);
  root.encode(out, 28, big_endian);
  return out;
}

}  // namespace dtf::sdk_resgen

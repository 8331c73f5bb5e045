#pragma once

// Builds ZIP archives byte by byte for tests, including the hostile ones
// no archiver would write: local and central headers that disagree,
// entries sharing data, sizes that lie, names that escape.

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace dtf::zip::testing {

struct BuiltEntry {
  std::string name;           // stored name bytes (central and local unless local_name is set)
  std::string data;           // uncompressed content
  std::uint16_t method = 0;   // 0 stored, 8 deflated (compressed here), anything else stored as given
  std::uint16_t flags = 0;
  std::string central_extra;
  std::string local_extra;
  // Overrides for hostile archives; unset fields follow the data.
  bool override_local_name = false;
  std::string local_name;
  bool override_local_flags = false;
  std::uint16_t local_flags = 0;
  bool override_sizes = false;
  std::uint32_t declared_crc = 0;
  std::uint64_t declared_compressed = 0;
  std::uint64_t declared_uncompressed = 0;
  bool zero_local_sizes = false;  // streamed: CRC and sizes 0 in the local header
  // Point this central entry at the local header of an earlier entry.
  int share_local_of = -1;
  std::uint32_t share_offset_delta = 0;  // added to the shared local header offset
};

class ZipBuilder {
 public:
  ZipBuilder& add(BuiltEntry entry) {
    entries_.push_back(std::move(entry));
    return *this;
  }
  ZipBuilder& file(std::string name, std::string data, std::uint16_t method = 8) {
    BuiltEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    entry.method = method;
    return add(std::move(entry));
  }
  ZipBuilder& directory(std::string name) { return file(std::move(name), "", 0); }
  // Declared count in the end record differs from the entries written.
  ZipBuilder& declare_count(int count) {
    declared_count_ = count;
    return *this;
  }
  ZipBuilder& comment(std::string text) {
    comment_ = std::move(text);
    return *this;
  }

  std::string bytes() const {
    std::string out;
    std::string central;
    std::vector<std::uint32_t> offsets;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const BuiltEntry& e = entries_[i];
      const std::string payload = e.method == 8 ? deflate_raw(e.data) : e.data;
      const auto crc = static_cast<std::uint32_t>(
          crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
      const std::uint32_t c_crc = e.override_sizes ? e.declared_crc : crc;
      const std::uint64_t c_comp = e.override_sizes ? e.declared_compressed : payload.size();
      const std::uint64_t c_uncomp = e.override_sizes ? e.declared_uncompressed : e.data.size();
      std::uint32_t offset = static_cast<std::uint32_t>(out.size());
      if (e.share_local_of >= 0) {
        offset = offsets[static_cast<std::size_t>(e.share_local_of)] + e.share_offset_delta;
      } else {
        const std::string& lname = e.override_local_name ? e.local_name : e.name;
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, e.override_local_flags ? e.local_flags : e.flags);
        put16(out, e.method);
        put32(out, 0);
        put32(out, e.zero_local_sizes ? 0 : c_crc);
        put32(out, e.zero_local_sizes ? 0 : static_cast<std::uint32_t>(c_comp));
        put32(out, e.zero_local_sizes ? 0 : static_cast<std::uint32_t>(c_uncomp));
        put16(out, static_cast<std::uint16_t>(lname.size()));
        put16(out, static_cast<std::uint16_t>(e.local_extra.size()));
        out += lname;
        out += e.local_extra;
        out += payload;
        if ((e.flags & 0x0008) != 0) {
          put32(out, 0x08074B50);
          put32(out, c_crc);
          put32(out, static_cast<std::uint32_t>(c_comp));
          put32(out, static_cast<std::uint32_t>(c_uncomp));
        }
      }
      offsets.push_back(offset);
      put32(central, 0x02014B50);
      put16(central, 0x031E);
      put16(central, 20);
      put16(central, e.flags);
      put16(central, e.method);
      put32(central, 0);
      put32(central, c_crc);
      put32(central, static_cast<std::uint32_t>(c_comp));
      put32(central, static_cast<std::uint32_t>(c_uncomp));
      put16(central, static_cast<std::uint16_t>(e.name.size()));
      put16(central, static_cast<std::uint16_t>(e.central_extra.size()));
      put16(central, 0);
      put16(central, 0);
      put16(central, 0);
      put32(central, 0);
      put32(central, offset);
      central += e.name;
      central += e.central_extra;
    }
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    const auto count = static_cast<std::uint16_t>(declared_count_ >= 0 ? declared_count_ : entries_.size());
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, static_cast<std::uint16_t>(comment_.size()));
    out += comment_;
    return out;
  }

  void write(const std::string& path) const {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes();
  }

  static std::string deflate_raw(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }

  static std::string unicode_path_extra(const std::string& stored, const std::string& utf8, bool good_crc = true) {
    std::string data;
    data.push_back(1);
    auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(stored.size())));
    if (!good_crc) crc ^= 1;
    put32(data, crc);
    data += utf8;
    std::string out;
    put16(out, 0x7075);
    put16(out, static_cast<std::uint16_t>(data.size()));
    return out + data;
  }

  static void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  }
  static void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
  }

 private:
  std::vector<BuiltEntry> entries_;
  int declared_count_ = -1;
  std::string comment_;
};

}  // namespace dtf::zip::testing

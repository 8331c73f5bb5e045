#include "sdk/resgen/dot_count_resource.h"

#include <cstring>

#include "sdk/common/md5.h"

namespace dtf::sdk_resgen {

namespace {

class Writer {
 public:
  explicit Writer(bool big) : m_big(big) {}
  void Number(uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      size_t shift = m_big ? (size - 1 - i) * 8 : i * 8;
      bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
  }
  void Put32(size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (m_big ? (3 - i) * 8 : i * 8));
  }
  std::vector<uint8_t> bytes;

 private:
  bool m_big;
};

}  // namespace

std::vector<uint8_t> encode_dot_count_resource(const DotCountResource& resource) {
  Writer out(resource.big_endian);
  const uint8_t signature[16] = {0x89, 'T', 'V', 'A', 'N', 'R', 'S', 'C', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
  out.bytes.assign(signature, signature + 16);
  out.bytes.push_back(resource.big_endian ? 'M' : 'I');
  out.bytes.push_back(resource.big_endian ? 'M' : 'I');
  out.Number(resource.major, 1);
  out.Number(resource.minor, 1);
  out.Number(0, 4);   // file size, filled in below
  out.Number(0, 4);
  out.Number(48, 4);  // directory right after the header
  out.Number(0, 8);
  out.Number(0, 8);
  uint32_t index = 48 + 16;
  uint32_t records = index + 8 + 8 * static_cast<uint32_t>(resource.records.size());
  out.Number(0, 4);
  out.Number(index, 4);
  out.Number(records, 4);
  out.Number(0, 4);
  out.Number(resource.records.size(), 4);
  out.Number(0, 4);
  for (size_t i = 0; i < resource.records.size(); ++i) {
    out.Number(resource.records[i].id, 4);
    out.Number(i, 4);
  }
  for (const DotCountRecord& record : resource.records) {
    out.Number(record.id, 4);
    out.Number(record.type, 1);
    out.Number(record.values.size(), resource.major >= 2 ? 2 : 1);
    out.Number(0, 2);
    for (double value : record.values) {
      switch (record.type) {
        case 2:
        case 3:
          out.Number(static_cast<uint8_t>(static_cast<int>(value)), 1);
          break;
        case 4: {
          float f = static_cast<float>(value);
          uint32_t bits;
          std::memcpy(&bits, &f, 4);
          out.Number(bits, 4);
          break;
        }
        case 5: {
          uint64_t bits;
          std::memcpy(&bits, &value, 8);
          out.Number(bits, 8);
          break;
        }
        default:
          out.Number(static_cast<uint32_t>(static_cast<int32_t>(value)), 4);
      }
    }
  }
  out.Put32(20, static_cast<uint32_t>(out.bytes.size() + 16));
  uint8_t digest[16];
  ukt::MD5::CalculateDigest(digest, out.bytes.data(), out.bytes.size());
  out.bytes.insert(out.bytes.end(), digest, digest + 16);
  return out.bytes;
}

DotCountResource synthetic_dot_count_resource(int calc_type) {
  // Ink codes: K 1, C 2, M 3, Y 4. One VSD (1) with drop sizes 1..3.
  auto ints = [](uint32_t id, std::vector<double> v) { return DotCountRecord{id, 1, std::move(v)}; };
  auto doubles = [](uint32_t id, std::vector<double> v) { return DotCountRecord{id, 5, std::move(v)}; };
  DotCountResource r;
  r.records = {
      ints(0x01010012, {10300}),                       // lowest version
      ints(0x01010013, {double(calc_type)}),           // calculator type
      ints(0x02010002, {1, 2, 3, 4}),                  // ink order
      ints(0x02010003, {100}),                         // nozzles per ink
      ints(0x02010004, {257, 258, 259}),               // dot codes of VSD 1
      ints(0x02010005, {1}),                           // VSD list
      ints(0x02010007, {259}),                         // flushing fires the large drop
      ints(0x02010008, {10, 10, 10, 10}),              // periodic shots
      ints(0x02010009, {20, 20, 20, 20}),              // start shots
      ints(0x0201000A, {5, 5, 5, 5}),                  // interval shots
      ints(0x0201000B, {1, 1, 1, 1}),                  // NVT shots
      ints(0x0201000C, {1}),
      ints(0x0201000D, {2}),
      ints(0x0201000E, {3}),
      ints(0x0201000F, {7}),                           // unit list
      ints(0x02010011, {600}),                         // print resolution y
      ints(0x02010012, {1}),                           // speed group
      ints(0x02010013, {4}),                           // passes per head height
      ints(0x02010014, {600}),                         // feed of one pass: 1 inch
      ints(0x02010015, {100}),
      ints(0x02010016, {0}),
      ints(0x02010018, {1}),
      doubles(0x02060001, {1.0, 1.0, 1.0, 1.0}),       // gravity
      doubles(0x02060004, {2, 2, 2, 2, 5, 5, 5, 5, 10, 10, 10, 10}),  // per dot
      doubles(0x02060005, {2.0}),                      // periodic interval, s
      doubles(0x02060006, {0.5}),                      // pass time, s
      doubles(0x02060008, {500.0}),                    // carriage speed mm/s
      doubles(0x0206000B, {100.0}),
      doubles(0x0206000C, {100.0}),
  };
  return r;
}

}  // namespace dtf::sdk_resgen

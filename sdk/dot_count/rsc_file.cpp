#include "sdk/dot_count/rsc_file.h"

#include <cstring>

#include "sdk/common/os_file.h"
#include "sdk/common/md5.h"
#include "sdk/dot_count/omvela_except.h"

namespace omvela {

namespace {

constexpr uint8_t kSignature[16] = {0x89, 'T', 'V', 'A', 'N', 'R', 'S', 'C', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};

// Reads numbers of the file's byte order from a bounded span. Running past
// the span's end is a damaged file, whatever the counts claimed.
class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& bytes, size_t end, bool big_endian)
      : m_bytes(bytes), m_end(end), m_big(big_endian) {}
  void Seek(uint64_t offset) {
    if (offset > m_end) throw InvalidResource("Resource checksum is mismuch.");
    m_pos = static_cast<size_t>(offset);
  }
  size_t Remaining() const { return m_end - m_pos; }
  uint64_t Number(size_t size) {
    if (Remaining() < size) throw InvalidResource("Resource checksum is mismuch.");
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
      size_t at = m_big ? i : size - 1 - i;
      value = (value << 8) | m_bytes[m_pos + at];
    }
    m_pos += size;
    return value;
  }
  size_t Position() const { return m_pos; }

 private:
  const std::vector<uint8_t>& m_bytes;
  size_t m_end;
  size_t m_pos = 0;
  bool m_big;
};

template <typename T>
std::vector<T> ReadValues(Cursor& in, uint32_t count) {
  if (uint64_t(count) * sizeof(T) > in.Remaining()) throw InvalidResource("Resource checksum is mismuch.");
  std::vector<T> values(count);
  for (auto& value : values) {
    uint64_t raw = in.Number(sizeof(T));
    if constexpr (sizeof(T) == 8) {
      std::memcpy(&value, &raw, 8);
    } else if constexpr (sizeof(T) == 4) {
      uint32_t word = static_cast<uint32_t>(raw);
      std::memcpy(&value, &word, 4);
    } else {
      value = static_cast<T>(raw);
    }
  }
  return values;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  COSFile file;
  if (file.Open(path.c_str(), OS_FILE_MODE_RB) != 1) throw InvalidResource("Cannot read resource file({0}).", path);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    size_t got = file.Read(chunk, sizeof chunk);
    if (got == 0) break;
    if (bytes.size() + got > RscFileReader::kMaxFileSize) throw InvalidResource("Cannot read resource file({0}).", path);
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

}  // namespace

RscFileReader::RscFileReader(std::string path, const Variant& variant) : m_path(std::move(path)), m_variant(variant) {}

void RscFileReader::Read() {
  if (!IsFile(m_path.c_str())) throw InvalidArgument("Not exists resource file({0}).", m_path);
  std::vector<uint8_t> bytes = ReadWholeFile(m_path);
  if (bytes.size() < 16 || std::memcmp(bytes.data(), kSignature, 16) != 0)
    throw InvalidResource("File signature mismatch.");
  bool big = bytes.size() >= 18 && bytes[16] == 'M' && bytes[17] == 'M';
  Cursor in(bytes, bytes.size(), big);
  in.Seek(18);
  uint8_t major = static_cast<uint8_t>(in.Number(1));
  if (m_variant.checks_major_version && major > 2) throw InvalidResource("Not support this resource file version.");
  in.Number(1);
  uint64_t file_size = in.Number(4);
  // The whole file is checked before any count in it is believed: the length
  // the header claims must be the real one, and the digest must match.
  if (file_size != bytes.size() || file_size < 16) throw InvalidResource("Resource checksum is mismuch.");
  size_t body = static_cast<size_t>(file_size - 16);
  uint8_t digest[16];
  ukt::MD5::CalculateDigest(digest, bytes.data(), body);
  if (std::memcmp(digest, bytes.data() + body, 16) != 0) throw InvalidResource("Resource checksum is mismuch.");

  Cursor records(bytes, body, big);
  records.Seek(24);
  records.Number(4);
  uint64_t directory = records.Number(4);
  records.Number(8);
  records.Number(8);
  records.Seek(directory);
  records.Number(4);
  uint64_t index = records.Number(4);
  uint64_t first_record = records.Number(4);
  records.Number(4);
  records.Seek(index);
  uint64_t count = records.Number(4);
  records.Number(4);
  if (count * 8 > records.Remaining()) throw InvalidResource("Resource checksum is mismuch.");
  records.Seek(first_record);
  bool wide = m_variant.wide_counts_from_v2 && major >= 2;
  // Each record takes at least its seven-byte head.
  if (count * 7 > records.Remaining()) throw InvalidResource("Resource checksum is mismuch.");
  std::vector<PidData> parsed;
  parsed.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    PidData record;
    record.id = static_cast<AnParamId>(records.Number(4));
    record.type = static_cast<uint8_t>(records.Number(1));
    record.count = static_cast<uint32_t>(records.Number(wide ? 2 : 1));
    record.reserved[0] = static_cast<uint8_t>(records.Number(1));
    record.reserved[1] = static_cast<uint8_t>(records.Number(1));
    switch (record.type) {
      case 0:
      case 1:
        record.values = ReadValues<int32_t>(records, record.count);
        break;
      case 2:
        record.values = ReadValues<uint8_t>(records, record.count);
        break;
      case 3:
        record.values = ReadValues<char>(records, record.count);
        break;
      case 4:
        record.values = ReadValues<float>(records, record.count);
        break;
      case 5:
        record.values = ReadValues<double>(records, record.count);
        break;
      default:
        throw InvalidResource("resource conteins uknown data type.");
    }
    parsed.push_back(std::move(record));
  }
  // The digest follows the last record directly.
  if (records.Position() != body) throw InvalidResource("Resource checksum is mismuch.");

  for (const PidData& record : parsed) {
    if (record.id != ANIDS32_AN_LOWEST_VERSION || record.count == 0) continue;
    int32_t lowest = std::get<std::vector<int32_t>>(record.values).at(0);
    if (lowest > m_variant.version)
      throw InvalidResource("Resource lowest versionn is {0}, but SDK vesion is {1}.", lowest, m_variant.version);
    break;
  }
  m_records = std::move(parsed);
}

int RscLoader::Load(const std::string& path, ParamDict& dict, const Variant& variant) {
  RscFileReader reader(path, variant);
  reader.Read();
  for (const PidData& record : reader.Records()) {
    std::visit([&](const auto& values) { dict.SetParams(record.id, values.data(), values.size()); }, record.values);
  }
  return 0;
}

}  // namespace omvela

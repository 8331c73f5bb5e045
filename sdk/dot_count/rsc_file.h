#pragma once

// The dot-count resource file: header, directory, index, records and a
// trailing MD5 digest. The reader checks the real length and the digest
// before it believes any count of the file, and bounds every count by the
// bytes that remain.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "sdk/dot_count/omvela_variant.h"
#include "sdk/dot_count/param_dict.h"

namespace omvela {

struct PidData {
  AnParamId id = 0;
  uint8_t type = 0;
  uint32_t count = 0;
  uint8_t reserved[2] = {0, 0};
  std::variant<std::vector<int32_t>, std::vector<uint8_t>, std::vector<char>, std::vector<float>,
               std::vector<double>>
      values;
};

class RscFileReader {
 public:
  RscFileReader(std::string path, const Variant& variant);
  // Parses and checks the whole file; throws InvalidArgument / InvalidResource.
  void Read();
  const std::vector<PidData>& Records() const { return m_records; }

  // Resource files are small; anything larger is refused unread.
  static constexpr uint64_t kMaxFileSize = 64u << 20;

 private:
  std::string m_path;
  Variant m_variant;
  std::vector<PidData> m_records;
};

class RscLoader {
 public:
  // Stores every record of the file in dict, in file order; stores nothing
  // unless the whole file passes its checks.
  static int Load(const std::string& path, ParamDict& dict, const Variant& variant);
};

}  // namespace omvela

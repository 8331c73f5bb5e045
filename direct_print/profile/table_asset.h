#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dtf::direct_print {

struct DirectPrintProfile;

// One table of a table asset.
struct DirectPrintAssetTableSpec {
  std::string name;
  std::uint32_t int32_count = 0;
  // SHA-256 of this table's bytes.
  std::string sha256;
};

// A verified table asset: a file beside the profile holding the declared
// tables back to back as little-endian 32-bit integers, with no header,
// padding or trailer ("little-endian-int32-concat-v1").
struct DirectPrintAssetSpec {
  std::string format;
  // Relative to the profile's folder, in lexically normal form.
  std::filesystem::path relative_path;
  // SHA-256 of the whole file.
  std::string sha256;
  std::vector<DirectPrintAssetTableSpec> tables;
};

// Side of the three-grade seam's ordered rank table.
inline constexpr std::size_t kInterheadRankSide = 128;
inline constexpr std::size_t kInterheadRankCount = kInterheadRankSide * kInterheadRankSide;

// The interhead rank table of the profile's eclosion engine, read on demand
// and only while the profile file is still the one that was loaded: 16384
// ranks 0..254 in file order. Absent on failure, with `error` set to
// "<JSON path>: <reason>"; never throws a standard exception.
std::optional<std::vector<std::uint8_t>> load_direct_print_interhead_ranks(const DirectPrintProfile& profile,
                                                                          std::string& error);

}  // namespace dtf::direct_print

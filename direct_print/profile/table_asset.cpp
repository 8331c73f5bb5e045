#include "direct_print/profile/table_asset.h"

#include <exception>
#include <set>

#include "core/foundation/sha256.h"
#include "direct_print/profile/profile_files_internal.h"
#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print {

namespace profile_detail {

namespace {

constexpr const char* kTableAssetFormat = "little-endian-int32-concat-v1";

}  // namespace

DirectPrintAssetSpec asset_spec(const Json& value, const std::string& path, const std::filesystem::path& profile_path,
                                std::string* bytes) {
  exact_keys(value, {"format", "relative_path", "sha256", "tables"}, {}, path);
  DirectPrintAssetSpec spec;
  const std::string format_path = member_path(path, "format");
  spec.format = string_value(value.at("format"), format_path, false);
  if (spec.format != kTableAssetFormat) invalid(format_path, "unsupported Direct Print table asset format");
  const std::string relative_path_path = member_path(path, "relative_path");
  spec.relative_path = profile_relative_path(value.at("relative_path"), relative_path_path);
  const std::string sha_path = member_path(path, "sha256");
  spec.sha256 = sha256_value(value.at("sha256"), sha_path);

  const std::string tables_path = member_path(path, "tables");
  const Json& tables = value.at("tables");
  if (!tables.is_array() || tables.empty()) invalid(tables_path, "expected non-empty array");
  std::set<std::string> names;
  // The document's size limit keeps the number of tables far below what
  // could overflow 64 bits here.
  std::uint64_t expected_bytes = 0;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::string table_path = element_path(tables_path, i);
    const Json& table = tables[i];
    exact_keys(table, {"name", "int32_count", "sha256"}, {}, table_path);
    DirectPrintAssetTableSpec entry;
    entry.name = string_value(table.at("name"), member_path(table_path, "name"), false);
    entry.int32_count =
        integer_value<std::uint32_t>(table.at("int32_count"), member_path(table_path, "int32_count"), 1, 4294967295u);
    entry.sha256 = sha256_value(table.at("sha256"), member_path(table_path, "sha256"));
    if (!names.insert(entry.name).second) invalid(member_path(table_path, "name"), "duplicate table name");
    expected_bytes += 4ull * entry.int32_count;
    spec.tables.push_back(std::move(entry));
  }

  // Never reads more than the declarations account for: a longer file is
  // refused by its size without being read whole.
  const std::filesystem::path file = profile_path.parent_path() / spec.relative_path;
  const std::uint64_t cap = std::min(expected_bytes, kMaxProfileDataFileBytes);
  std::optional<std::string> data = read_binary_file_up_to(profile_path, file, relative_path_path, cap);
  if (!data) {
    if (cap < expected_bytes) {
      invalid(relative_path_path,
              "asset cannot be read: " + file.string() + " (larger than " + std::to_string(cap) + " bytes)");
    }
    invalid(relative_path_path, "asset byte size does not match table declarations");
  }
  if (data->size() != expected_bytes) invalid(relative_path_path, "asset byte size does not match table declarations");
  if (sha256_hex(*data) != spec.sha256) invalid(sha_path, "asset SHA-256 mismatch");
  std::size_t offset = 0;
  for (std::size_t i = 0; i < spec.tables.size(); ++i) {
    const std::size_t size = 4u * static_cast<std::size_t>(spec.tables[i].int32_count);
    if (sha256_hex(std::string_view(*data).substr(offset, size)) != spec.tables[i].sha256) {
      invalid(member_path(element_path(tables_path, i), "sha256"), "table SHA-256 mismatch");
    }
    offset += size;
  }
  if (bytes != nullptr) *bytes = std::move(*data);
  return spec;
}

}  // namespace profile_detail

std::optional<std::vector<std::uint8_t>> load_direct_print_interhead_ranks(const DirectPrintProfile& profile,
                                                                          std::string& error) {
  using namespace profile_detail;
  const std::string rank_path = "profile.eclosion_engine.interhead_rank_table";
  try {
    const std::string text = read_binary_file(profile.source_path, profile.source_path, rank_path, kMaxProfileJsonBytes);
    // The asset belongs to the very profile text that was selected: a
    // profile edited or replaced on disk since is refused rather than
    // mixed with a new asset.
    if (profile.document_sha256.empty() || sha256_hex(text) != profile.document_sha256) {
      invalid(rank_path, "the selected Direct Print profile changed before opening the three-grade seam asset");
    }
    const Json document = Json::parse(text);
    const Json& engine = require_object(document, "eclosion_engine", "profile");
    const Json& declaration = require_object(engine, "interhead_rank_table", "profile.eclosion_engine");
    std::string bytes;
    const DirectPrintAssetSpec spec = asset_spec(declaration, rank_path, profile.source_path, &bytes);
    if (spec.tables.size() != 1 || spec.tables[0].name != "ordered_rank_128x128" ||
        spec.tables[0].int32_count != kInterheadRankCount) {
      invalid(rank_path, "the three-grade seam requires one 128 by 128 ordered rank table");
    }
    std::vector<std::uint8_t> ranks(kInterheadRankCount);
    for (std::size_t i = 0; i < kInterheadRankCount; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
      const std::uint32_t rank = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                 (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
      if (rank > 254) invalid(rank_path, "a three-grade seam rank is outside the supported range 0 through 254");
      ranks[i] = static_cast<std::uint8_t>(rank);
    }
    return ranks;
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace dtf::direct_print

#pragma once

// The reference printer profile: a complete profile document of an invented
// DTF printer on a Hoson board, with every data file it names (diagnostic
// catalog, configuration stores, table assets) and their digests. It is
// written by us from the profile schema, never taken from a shipped
// profile, and is the fixture of the direct-print tests.

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace dtf::direct_print::reference {

inline constexpr const char* kReferenceProfileFileName = "reference_profile.json";
inline constexpr const char* kReferenceProfileId = "zuvra-reference-dtf-hoson";

// Paths of the data files, relative to the profile's folder.
inline constexpr const char* kDiagnosticCatalogPath = "diagnostics/error_catalog.json";
inline constexpr const char* kCompactManifestPath = "stores/compact/manifest.json";
inline constexpr const char* kFactoryPackCatalogPath = "stores/factory_packs/catalog.json";
inline constexpr const char* kStrongATablesPath = "tables/strong_a.bin";
inline constexpr const char* kInterheadRankPath = "tables/interhead_rank_128x128.bin";

struct ProfileFiles {
  // The profile document, with the data files' digests filled in.
  nlohmann::json document;
  // Relative path -> bytes.
  std::map<std::string, std::string> data_files;
};

ProfileFiles reference_profile();

// The rank of cell (x, y) of the interhead rank table, 0..254.
int reference_interhead_rank(int x, int y);

// Fills every digest the document declares from `data_files`: the catalog,
// the two stores and the table assets with their tables.
void refresh_digests(ProfileFiles& files);

// Writes `document` as <folder>/<file_name> (two-space indent) and each data
// file beside it, creating folders; returns the profile's path. Throws
// std::runtime_error when a file cannot be written.
std::filesystem::path write_profile_files(const std::filesystem::path& folder, const ProfileFiles& files,
                                          const std::string& file_name = kReferenceProfileFileName);

inline std::filesystem::path write_reference_profile(const std::filesystem::path& folder) {
  return write_profile_files(folder, reference_profile());
}

}  // namespace dtf::direct_print::reference

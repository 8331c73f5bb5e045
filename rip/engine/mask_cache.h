#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "rip/engine/mask_file.h"

namespace dtf {

// One blue-noise threshold mask set, loaded whole from a shipped file. It is
// loaded once by its owner and then only read, by any number of threads,
// without a lock.
class MaskCache {
 public:
  MaskParams params;
  // Plane p, row y, column x is data[p * plane_size + y * tile_w + x].
  std::vector<std::uint8_t> data;
  std::uint32_t tile_w = 1024;
  std::uint32_t tile_h = 1024;
  std::uint32_t n_masks = 6;
  std::uint64_t plane_size = 1024ull * 1024ull;
  std::uint64_t total_size = 6ull * 1024ull * 1024ull;
  std::uint32_t x_wrap_mask = 1023;
  std::uint32_t y_wrap_mask = 1023;
  bool x_pow2 = true;
  bool y_pow2 = true;
  bool loaded = false;
  // FNV-1a 64 of the accepted payload; reuse keys record it so reused
  // screened output is tied to the exact mask content.
  std::uint64_t content_hash = 0;

  // Finds and loads the mask file for `p`: from `folder` alone when it is
  // not empty, else from the default folders. Returns only with `loaded`
  // set; throws std::invalid_argument for bad parameters and
  // std::runtime_error naming every folder searched when no file fits.
  // Masks are never generated at run time, whatever the name says.
  void load_or_generate(const MaskParams& p, const std::string& folder);

  std::string make_filename(const MaskParams& p) const { return mask_file::file_name(p); }

  // Reads and checks one file against the current parameters.
  bool try_load(const std::string& path);

  // Whether the read rule below can give anything but 0.
  bool usable() const {
    return loaded && tile_w > 0 && tile_h > 0 && n_masks != 0 && !data.empty() && data.size() >= total_size;
  }

  // Threshold of plane p at device pixel (x, y); the planes tile the plane
  // from (0, 0) in every direction. 0 when no usable set is loaded.
  std::uint8_t value(std::int32_t p, std::int32_t x, std::int32_t y) const;
};

// The folders a mask file is searched in, in order: `folder` alone when it
// is not empty; otherwise the application bundle's resources (an executable
// in Contents/MacOS), "bn_cache" beside the executable, and the per-user
// cache folder. Relative folders are made absolute; duplicates are dropped.
std::vector<std::filesystem::path> mask_search_folders(const std::string& folder,
                                                       const std::filesystem::path& executable_folder);

// The folder of the running executable; the current folder when the system
// cannot tell.
std::filesystem::path executable_dir();

}  // namespace dtf

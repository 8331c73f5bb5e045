#include "rip/engine/mask_cache.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "core/foundation/logger.h"
#include "platform/paths/platform_paths.h"
#include "platform/paths/user_folders.h"

namespace dtf {
namespace {

bool is_pow2(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// tile_w x tile_h x n_masks, or 0 when it overflows 64 bits.
std::uint64_t checked_total(std::uint64_t w, std::uint64_t h, std::uint64_t n) {
  std::uint64_t plane = 0;
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(w, h, &plane) || __builtin_mul_overflow(plane, n, &total)) return 0;
  return total;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::filesystem::path absolute_folder(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path abs = p.has_root_directory() ? p : std::filesystem::absolute(p, ec);
  if (ec) abs = p;
  return abs.lexically_normal();
}

// The per-user cache folder stands in for ~/Library/Caches; without a home
// folder, the current folder.
std::filesystem::path user_mask_cache_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return "bn_cache";
  return platform::user_folder(platform::UserFolderKind::Cache, home, "ZUVRA") / "bn_cache";
}

}  // namespace

std::filesystem::path executable_dir() {
  const PlatformPathResult dir = platform_current_executable_dir();
  std::error_code ec;
  return dir.ok ? std::filesystem::path(dir.path) : std::filesystem::current_path(ec);
}

std::vector<std::filesystem::path> mask_search_folders(const std::string& folder,
                                                       const std::filesystem::path& executable_folder) {
  if (!folder.empty()) return {absolute_folder(folder)};
  std::vector<std::filesystem::path> candidates;
  const std::filesystem::path exe = executable_folder.lexically_normal();
  const std::filesystem::path exe_dir = exe.has_filename() ? exe : exe.parent_path();
  if (exe_dir.filename() == "MacOS" && exe_dir.parent_path().filename() == "Contents") {
    candidates.push_back(exe_dir.parent_path() / "Resources" / "bn_cache");
  }
  candidates.push_back(exe_dir / "bn_cache");
  candidates.push_back(user_mask_cache_folder());
  std::vector<std::filesystem::path> folders;
  for (const auto& c : candidates) {
    const auto abs = absolute_folder(c);
    bool seen = false;
    for (const auto& f : folders) seen = seen || f == abs;
    if (!seen) folders.push_back(abs);
  }
  return folders;
}

void MaskCache::load_or_generate(const MaskParams& p, const std::string& folder) {
  if (p.tile_w == 0 || p.tile_h == 0 || p.n_masks == 0) {
    throw std::invalid_argument("MaskCache: tile_w/tile_h/n_masks must be > 0");
  }
  constexpr std::uint32_t kRange = 0x80000000u;
  if (p.tile_w >= kRange || p.tile_h >= kRange || p.n_masks >= kRange) {
    throw std::invalid_argument("MaskCache: dimensions exceed supported range");
  }
  const std::uint64_t total = checked_total(p.tile_w, p.tile_h, p.n_masks);
  if (total == 0 || total > mask_file::kMaxPayloadBytes) {
    throw std::invalid_argument("MaskCache: requested cache is too large");
  }
  if (std::uint64_t{p.tile_w} * p.tile_h < 2) {
    throw std::invalid_argument("MaskCache: tile must contain at least two pixels");
  }
  if (!std::isfinite(p.sigma) || p.sigma <= 0.0f || p.sigma > 64.0f) {
    throw std::invalid_argument("MaskCache: sigma must be finite and within supported range");
  }

  params = p;
  tile_w = p.tile_w;
  tile_h = p.tile_h;
  n_masks = p.n_masks;
  plane_size = std::uint64_t{tile_w} * tile_h;
  total_size = plane_size * n_masks;
  x_wrap_mask = tile_w - 1;
  y_wrap_mask = tile_h - 1;
  x_pow2 = is_pow2(tile_w);
  y_pow2 = is_pow2(tile_h);
  loaded = false;
  content_hash = 0;

  const std::string name = make_filename(p);
  const auto folders = mask_search_folders(folder, folder.empty() ? executable_dir() : std::filesystem::path());
  for (const auto& f : folders) {
    if (try_load((f / name).string())) {
      loaded = true;
      return;
    }
  }

  std::string message = "MaskCache: required blue-noise mask resource missing or invalid: " + quoted(name) + ". Searched:";
  for (const auto& f : folders) message += " " + (f / name).string();
  message += ". Install or bundle bn_cache; runtime mask generation is disabled.";
  Logger::instance().log(LogLevel::ERROR, message);
  throw std::runtime_error(message);
}

bool MaskCache::try_load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  unsigned char header[mask_file::kHeaderSize];
  in.read(reinterpret_cast<char*>(header), sizeof header);
  float sigma = 0.0f;
  std::memcpy(&sigma, header + 20, 4);
  if (in.gcount() != static_cast<std::streamsize>(sizeof header) || std::memcmp(header, mask_file::kMagic, 4) != 0 ||
      mask_file::get_u32(header + 4) != mask_file::kFormat || mask_file::get_u32(header + 8) != params.tile_w ||
      mask_file::get_u32(header + 12) != params.tile_h || mask_file::get_u32(header + 16) != params.n_masks ||
      !(sigma == params.sigma) || mask_file::get_u32(header + 24) != params.version) {
    Logger::instance().log(LogLevel::ERROR, "MaskCache: invalid or incompatible mask resource at ", path);
    return false;
  }
  const std::uint64_t total = checked_total(params.tile_w, params.tile_h, params.n_masks);
  if (total == 0 || total > mask_file::kMaxPayloadBytes) {
    Logger::instance().log(LogLevel::ERROR, "MaskCache: params exceed supported cache size");
    return false;
  }
  data.resize(static_cast<std::size_t>(total));
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(total));
  if (static_cast<std::uint64_t>(in.gcount()) != total) return false;
  const std::uint64_t hash = mask_file::fnv1a64(data.data(), data.size());
  if (hash != mask_file::get_u64(header + mask_file::kHashOffset)) {
    Logger::instance().log(LogLevel::ERROR, "MaskCache: CRC mismatch in mask resource at ", path);
    return false;
  }
  content_hash = hash;
  Logger::instance().log(LogLevel::INFO, "MaskCache: loaded from ", path);
  return true;
}

std::uint8_t MaskCache::value(std::int32_t p, std::int32_t x, std::int32_t y) const {
  if (!usable()) return 0;
  if (p >= 0 && x >= 0 && y >= 0 && static_cast<std::uint32_t>(p) < n_masks) {
    const std::uint32_t col = x_pow2 ? (static_cast<std::uint32_t>(x) & x_wrap_mask) : static_cast<std::uint32_t>(x) % tile_w;
    const std::uint32_t row = y_pow2 ? (static_cast<std::uint32_t>(y) & y_wrap_mask) : static_cast<std::uint32_t>(y) % tile_h;
    return data[static_cast<std::size_t>(p) * plane_size + std::size_t{row} * tile_w + col];
  }
  auto wrap = [](std::int64_t v, std::int64_t m) {
    const std::int64_t r = v % m;
    return r < 0 ? r + m : r;
  };
  const std::int64_t col = wrap(x, tile_w);
  const std::int64_t row = wrap(y, tile_h);
  const std::int64_t plane = wrap(p, n_masks);
  const auto at = static_cast<std::uint64_t>(plane) * plane_size + static_cast<std::uint64_t>(row) * tile_w +
                  static_cast<std::uint64_t>(col);
  return at < data.size() ? data[at] : 0;
}

}  // namespace dtf

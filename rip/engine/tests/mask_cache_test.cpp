#include "rip/engine/mask_cache.h"

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/foundation/logger.h"
#include "testing/rip/rip_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::ScopedEnv;
using dtf::testing::TempDir;
using dtf::testing::write_file;

MaskParams small_params(std::uint32_t w = 8, std::uint32_t h = 4, std::uint32_t n = 2) {
  MaskParams p;
  p.tile_w = w;
  p.tile_h = h;
  p.n_masks = n;
  return p;
}

TEST(MaskCache, FileNameEncodesParameters) {
  MaskCache cache;
  EXPECT_EQ(cache.make_filename(MaskParams{}), "bnmask_v5_1024x1024_m6_sg15.bin");
  MaskParams p;
  p.sigma = 1.25f;
  EXPECT_EQ(cache.make_filename(p), "bnmask_v5_1024x1024_m6_sg12.bin");
  p.sigma = 0.05f;
  p.tile_w = 64;
  p.n_masks = 9;
  p.version = 7;
  EXPECT_EQ(cache.make_filename(p), "bnmask_v7_64x1024_m9_sg0.bin");
}

TEST(MaskCache, DefaultConstructedIsUnloadedWithDefaults) {
  MaskCache cache;
  EXPECT_FALSE(cache.loaded);
  EXPECT_TRUE(cache.data.empty());
  EXPECT_EQ(cache.tile_w, 1024u);
  EXPECT_EQ(cache.n_masks, 6u);
  EXPECT_EQ(cache.value(0, 5, 5), 0);
}

TEST(MaskCache, RejectsBadParametersInOrder) {
  struct Case {
    std::uint32_t w, h, n;
    float sigma;
    const char* message;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {0, 4, 1, 1.5f, "MaskCache: tile_w/tile_h/n_masks must be > 0"},
      {4, 4, 0, nan, "MaskCache: tile_w/tile_h/n_masks must be > 0"},
      {0x80000000u, 0x80000000u, 1, 1.5f, "MaskCache: dimensions exceed supported range"},
      {16384, 16384, 3, 1.5f, "MaskCache: requested cache is too large"},
      {1, 1, 1, 1.5f, "MaskCache: tile must contain at least two pixels"},
      {2, 1, 1, 0.0f, "MaskCache: sigma must be finite and within supported range"},
      {2, 1, 1, -1.0f, "MaskCache: sigma must be finite and within supported range"},
      {2, 1, 1, nan, "MaskCache: sigma must be finite and within supported range"},
      {2, 1, 1, 65.0f, "MaskCache: sigma must be finite and within supported range"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    MaskCache cache;
    MaskParams p = small_params(c.w, c.h, c.n);
    p.sigma = c.sigma;
    try {
      cache.load_or_generate(p, dir.path().string());
      ADD_FAILURE() << "accepted " << c.w << "x" << c.h << " m" << c.n;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Exactly 512 MiB and sigma 64 pass the parameter checks and fail only
  // because no file exists.
  for (const auto& [p, sigma] : {std::pair{small_params(16384, 16384, 2), 1.5f}, std::pair{small_params(2, 1, 1), 64.0f}}) {
    MaskCache cache;
    MaskParams q = p;
    q.sigma = sigma;
    EXPECT_THROW(cache.load_or_generate(q, dir.path().string()), std::runtime_error);
  }
}

TEST(MaskCache, LoadsFileAndRecordsItsHash) {
  TempDir dir;
  const MaskParams p = small_params();
  const std::string payload = testing::counting_mask_payload(p);
  write_file(dir / mask_file::file_name(p), mask_file::encode(p, payload) + "trailing bytes are ignored");
  testing::LogCapture log;
  MaskCache cache;
  cache.load_or_generate(p, dir.path().string());
  EXPECT_TRUE(cache.loaded);
  EXPECT_EQ(cache.content_hash, mask_file::fnv1a64(payload.data(), payload.size()));
  EXPECT_EQ(cache.data.size(), 64u);
  EXPECT_TRUE(log.has("MaskCache: loaded from " + (dir / mask_file::file_name(p)).string()));
  // FNV-1a 64 with the standard offset basis: the empty input hashes to it.
  EXPECT_EQ(mask_file::fnv1a64("", 0), 14695981039346656037ull);
  EXPECT_EQ(mask_file::fnv1a64("a", 1), 0xaf63dc4c8601ec8cull);
}

TEST(MaskCache, ReadRuleWrapsPlanesRowsAndColumns) {
  TempDir dir;
  struct Layout {
    std::uint32_t w, h, n;
  };
  for (const Layout l : {Layout{1000, 2, 1}, Layout{1024, 2, 6}, Layout{8, 4, 6}}) {
    const MaskParams p = small_params(l.w, l.h, l.n);
    const std::string payload = testing::counting_mask_payload(p);
    write_file(dir / mask_file::file_name(p), mask_file::encode(p, payload));
    MaskCache cache;
    cache.load_or_generate(p, dir.path().string());
    auto at = [&](std::uint64_t plane, std::uint64_t row, std::uint64_t col) {
      return static_cast<std::uint8_t>(payload[plane * l.w * l.h + row * l.w + col]);
    };
    EXPECT_EQ(cache.value(0, 1000, 1), at(0, 1, 1000 % l.w)) << l.w;
    EXPECT_EQ(cache.value(0, -1, 0), at(0, 0, l.w - 1)) << l.w;
    EXPECT_EQ(cache.value(0, 3, -1), at(0, l.h - 1, 3)) << l.w;
    EXPECT_EQ(cache.value(7, 2, 0), at(7 % l.n, 0, 2)) << l.w;
    EXPECT_EQ(cache.value(-1, 2, 0), at(l.n - 1, 0, 2)) << l.w;
  }
}

TEST(MaskCache, FlippedPayloadByteIsRejectedWithCrcLine) {
  TempDir dir;
  const MaskParams p = small_params();
  std::string file = mask_file::encode(p, testing::counting_mask_payload(p));
  file[mask_file::kHeaderSize + 17] ^= 0x01;
  const auto path = dir / mask_file::file_name(p);
  write_file(path, file);
  testing::LogCapture log;
  MaskCache cache;
  EXPECT_THROW(cache.load_or_generate(p, dir.path().string()), std::runtime_error);
  EXPECT_TRUE(log.has("MaskCache: CRC mismatch in mask resource at " + path.string())) << log.text();
  EXPECT_FALSE(cache.try_load(path.string()));
  EXPECT_FALSE(cache.loaded);
  EXPECT_EQ(cache.content_hash, 0u);
  EXPECT_EQ(cache.value(0, 0, 0), 0);
}

TEST(MaskCache, HeaderMismatchesAreIncompatible) {
  TempDir dir;
  const MaskParams p = small_params();
  const std::string payload = testing::counting_mask_payload(p);
  const auto path = dir / mask_file::file_name(p);
  struct Edit {
    std::size_t offset;
    std::uint32_t value;
  };
  std::uint32_t near_sigma_bits = 0;
  const float near_sigma = std::nextafter(1.5f, 2.0f);  // 1.5000001
  std::memcpy(&near_sigma_bits, &near_sigma, 4);
  const Edit edits[] = {{0, 0x4B534D43}, {4, 4}, {8, 16}, {12, 8}, {16, 3}, {20, near_sigma_bits}, {24, 6}};
  for (const Edit e : edits) {
    std::string file = mask_file::encode(p, payload);
    mask_file::put_u32(file, e.offset, e.value);
    write_file(path, file);
    testing::LogCapture log;
    MaskCache cache;
    EXPECT_THROW(cache.load_or_generate(p, dir.path().string()), std::runtime_error) << e.offset;
    EXPECT_TRUE(log.has("MaskCache: invalid or incompatible mask resource at " + path.string())) << e.offset;
  }
  // A short header is incompatible too; a short payload fails silently.
  write_file(path, mask_file::encode(p, payload).substr(0, 40));
  {
    testing::LogCapture log;
    MaskCache cache;
    EXPECT_THROW(cache.load_or_generate(p, dir.path().string()), std::runtime_error);
    EXPECT_TRUE(log.has("MaskCache: invalid or incompatible mask resource at " + path.string()));
  }
  write_file(path, mask_file::encode(p, payload).substr(0, mask_file::kHeaderSize + 10));
  {
    testing::LogCapture log;
    MaskCache cache;
    EXPECT_THROW(cache.load_or_generate(p, dir.path().string()), std::runtime_error);
    EXPECT_FALSE(log.has("MaskCache: invalid")) << log.text();
    EXPECT_FALSE(log.has("MaskCache: CRC")) << log.text();
  }
}

TEST(MaskCache, RobustnessDamagedFilesNeverLoad) {
  TempDir dir;
  const MaskParams p = small_params(8, 4, 2);
  const std::string good = mask_file::encode(p, testing::counting_mask_payload(p));
  const auto path = dir / mask_file::file_name(p);
  std::mt19937 rng(77);
  for (int trial = 0; trial < 200; ++trial) {
    std::string bytes = good;
    switch (trial % 4) {
      case 0:  // truncated anywhere
        bytes.resize(rng() % good.size());
        break;
      case 1:  // random bytes flipped, header included
        for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k) bytes[rng() % bytes.size()] ^= static_cast<char>(1 + rng() % 255);
        break;
      case 2:  // pure noise
        bytes.assign(rng() % 200, '\0');
        for (auto& c : bytes) c = static_cast<char>(rng());
        break;
      default:  // a header claiming a huge set
        mask_file::put_u32(bytes, 8, 0xFFFFFFFFu);
        break;
    }
    write_file(path, bytes);
    MaskCache cache;
    bool loaded = false;
    try {
      cache.load_or_generate(p, dir.path().string());
      loaded = true;
    } catch (const std::runtime_error&) {
    }
    // Only an untouched file may load (a flip can land on the ignored bytes).
    if (loaded) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(cache.data.data()), cache.data.size()),
                good.substr(mask_file::kHeaderSize));
    }
  }
}

TEST(MaskCache, MissingResourceNamesEveryFolderSearched) {
  const MaskParams p = small_params(8, 4, 3);
  const std::string name = mask_file::file_name(p);
  TempDir cwd_home;
  {
    // A relative folder is shown as an absolute path; it is the only one.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(cwd_home.path());
    testing::LogCapture log;
    MaskCache cache;
    std::string message;
    try {
      cache.load_or_generate(p, "relative/masks");
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    std::filesystem::current_path(cwd);
    const std::string expected = "MaskCache: required blue-noise mask resource missing or invalid: \"" + name +
                                 "\". Searched: " + (cwd_home.path() / "relative/masks" / name).string() +
                                 ". Install or bundle bn_cache; runtime mask generation is disabled.";
    EXPECT_EQ(message, expected);
    EXPECT_TRUE(log.has(expected));
  }
  {
    ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
    ScopedEnv home("HOME", cwd_home.path().c_str());
    MaskCache cache;
    std::string message;
    try {
      cache.load_or_generate(p, "");
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    const std::string expected = "MaskCache: required blue-noise mask resource missing or invalid: \"" + name +
                                 "\". Searched: " + (executable_dir() / "bn_cache" / name).string() + " " +
                                 (cwd_home.path() / ".cache/ZUVRA/bn_cache" / name).string() +
                                 ". Install or bundle bn_cache; runtime mask generation is disabled.";
    EXPECT_EQ(message, expected);
  }
}

TEST(MaskCache, DefaultFoldersFollowTheBundleAndHomeRules) {
  ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
  const auto cwd = std::filesystem::current_path();
  {
    ScopedEnv home("HOME", "/home/operator");
    const auto folders = mask_search_folders("", "/Apps/Zuvra.app/Contents/MacOS");
    const std::vector<std::filesystem::path> expected = {"/Apps/Zuvra.app/Contents/Resources/bn_cache",
                                                         "/Apps/Zuvra.app/Contents/MacOS/bn_cache",
                                                         "/home/operator/.cache/ZUVRA/bn_cache"};
    EXPECT_EQ(folders, expected);
  }
  for (const char* home_value : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv home("HOME", home_value);
    const auto folders = mask_search_folders("", "/opt/zuvra/bin");
    const std::vector<std::filesystem::path> expected = {"/opt/zuvra/bin/bn_cache", cwd / "bn_cache"};
    EXPECT_EQ(folders, expected);
  }
  {
    // The executable's own folder already is the current folder: listed once.
    ScopedEnv home("HOME", "");
    EXPECT_EQ(mask_search_folders("", cwd).size(), 1u);
  }
  {
    ScopedEnv home("HOME", "/home/operator");
    ScopedEnv xdg_set("XDG_CACHE_HOME", "/var/cache/op");
    EXPECT_EQ(mask_search_folders("", "/opt/zuvra/bin").back(), std::filesystem::path("/var/cache/op/ZUVRA/bn_cache"));
  }
  EXPECT_EQ(mask_search_folders("/masks", "/opt/zuvra/bin"), std::vector<std::filesystem::path>{"/masks"});
}

}  // namespace
}  // namespace dtf

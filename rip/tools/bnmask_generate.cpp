// Writes the blue-noise mask sets the RIP engine loads into one folder (the
// build puts them in bin/bn_cache beside the executables):
//   zuvra_bnmask_generate [--] <folder>
// The default 1024 x 1024 planes with sigma 1.5, in sets of 6, 9 and 12
// planes, so engines with up to 12 channels find theirs. Plane p is the same
// in every set.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "rip/engine/mask_file.h"
#include "rip/tools/void_and_cluster.h"

namespace {

// Fixed for reproducible builds: changing it changes every screened pixel.
constexpr std::uint64_t kMaskSeed = 0x7A7576726142534Bull;

bool write_atomically(const std::filesystem::path& target, const std::string& bytes) {
  const std::filesystem::path temp = target.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  return !ec;
}

constexpr const char* kUsage =
    "usage: zuvra_bnmask_generate [--] <output folder>\n"
    "Writes the blue-noise mask sets the RIP engine screens with (1024 x 1024 planes,\n"
    "sigma 1.5, in sets of 6, 9 and 12 planes) into the folder, creating it when missing.\n"
    "  -h, --help  print this text and exit\n"
    "  --          end of options: the folder name may start with \"-\"\n";

enum class Parsed { run, help, refused };

// Nothing is created before the arguments are known to be good: an option
// mistaken for the folder would otherwise become a folder of masks.
Parsed parse_arguments(int argc, char** argv, std::filesystem::path& folder) {
  std::vector<std::string> positional;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && (arg == "-h" || arg == "--help")) {
      return Parsed::help;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "zuvra_bnmask_generate: unknown option '%s'\n%s", arg.c_str(), kUsage);
      return Parsed::refused;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 1 || positional.front().empty()) {
    std::fprintf(stderr, "zuvra_bnmask_generate: expected exactly one output folder\n%s", kUsage);
    return Parsed::refused;
  }
  folder = positional.front();
  return Parsed::run;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder;
  switch (parse_arguments(argc, argv, folder)) {
    case Parsed::help:
      std::fputs(kUsage, stdout);
      return 0;
    case Parsed::refused:
      return 2;
    case Parsed::run:
      break;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }

  dtf::MaskParams params;  // 1024 x 1024, sigma 1.5, version 5
  const std::uint32_t set_sizes[] = {6, 9, 12};
  const std::uint32_t most = 12;
  try {
    const std::string planes = dtf::tools::void_and_cluster_planes(params.tile_w, params.tile_h, params.sigma, most,
                                                                   kMaskSeed, std::thread::hardware_concurrency());
    const std::size_t plane_size = std::size_t{params.tile_w} * params.tile_h;
    for (const std::uint32_t n : set_sizes) {
      params.n_masks = n;
      const std::filesystem::path target = folder / dtf::mask_file::file_name(params);
      if (!write_atomically(target, dtf::mask_file::encode(params, std::string_view(planes).substr(0, plane_size * n)))) {
        std::fprintf(stderr, "cannot write %s\n", target.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mask generation failed: %s\n", e.what());
    return 1;
  }
  return 0;
}

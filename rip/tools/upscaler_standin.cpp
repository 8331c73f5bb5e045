// A stand-in for the Real-ESRGAN runner that the tests start as a child
// process: it takes the runner's command line, upscales a PNG by
// nearest-neighbour replication and writes it as PNG. It has no network, no
// GPU and no model files.
//
//   -i <input.png> -o <output.png> -n <model> -s <scale> -f png
//   [-m <models folder>] [-g <gpu id>] [-v]
//
// With -v it lists one pretend device as "[0 Zuvra stand-in device]". Test
// hooks, read from the environment:
//   ZUVRA_UPSCALER_STANDIN_DELAY_MS  sleep this long before writing (to let a
//                                    time limit or a cancellation stop it)
//   ZUVRA_UPSCALER_STANDIN_EXIT      exit with this code without writing
//   ZUVRA_UPSCALER_STANDIN_CLEAR     write a fully transparent image

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "imaging/formats/png/png_io.h"

namespace {

int usage(const char* text) {
  std::fprintf(stderr, "upscaler stand-in: %s\n", text);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input;
  std::string output;
  int scale = 4;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "-v") {
      verbose = true;
    } else if (arg == "-i" && has_value) {
      input = argv[++i];
    } else if (arg == "-o" && has_value) {
      output = argv[++i];
    } else if (arg == "-s" && has_value) {
      scale = std::atoi(argv[++i]);
    } else if ((arg == "-n" || arg == "-f" || arg == "-m" || arg == "-g") && has_value) {
      ++i;
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }
  if (verbose) std::printf("[0 Zuvra stand-in device]  queueC=0[1]\n");
  if (input.empty() || output.empty()) return usage("-i and -o are required");
  if (scale < 1 || scale > 4) return usage("scale must be 1 to 4");

  if (const char* delay = std::getenv("ZUVRA_UPSCALER_STANDIN_DELAY_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(delay)));
  }
  if (const char* code = std::getenv("ZUVRA_UPSCALER_STANDIN_EXIT")) return std::atoi(code);

  dtf::RgbaRaster source;
  try {
    source = dtf::read_png_wic(input);
  } catch (const std::exception& e) {
    return usage(e.what());
  }
  const std::uint32_t s = static_cast<std::uint32_t>(scale);
  const std::uint32_t width = source.width * s;
  const std::uint32_t height = source.height * s;
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  const bool clear = std::getenv("ZUVRA_UPSCALER_STANDIN_CLEAR") != nullptr;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = source.pixels.data() + std::size_t{y / s} * source.width * 4;
    std::uint8_t* to = pixels.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::memcpy(to + std::size_t{x} * 4, from + std::size_t{x / s} * 4, 4);
      if (clear) to[std::size_t{x} * 4 + 3] = 0;
    }
  }
  std::string error;
  if (!dtf::write_png_wic(output, width, height, source.dpi, pixels, &error)) return usage(error.c_str());
  return 0;
}

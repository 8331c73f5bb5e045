// sdk_resgen <folder>: writes the SDK's synthetic resource files into the
// folder (the build runs it with build/bin).

#include <cstdio>
#include <exception>

#include "sdk/halftone/resources/codec/codec_objects.h"
#include "sdk/resgen/halftone_resource.h"
#include "sdk/resgen/resource_set.h"

namespace {

// Halftone resource blocks are stored as the SDK's compressor leaves them:
// compressed when they shrink, as they are otherwise (and when the
// compressor cannot take them, as with 16-bit LUT resources).
dtf::sdk_resgen::Bytes compress_block(const dtf::sdk_resgen::Bytes& block) {
  CTKRPCompress compressor;
  CTKRPMemData out;
  if (compressor.Compress(reinterpret_cast<const char*>(block.data()), static_cast<int32_t>(block.size()), out) != 0) {
    return block;
  }
  return dtf::sdk_resgen::Bytes(out.Data(), out.Data() + out.Size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sdk_resgen <output folder>\n");
    return 2;
  }
  try {
    dtf::sdk_resgen::write_resource_set(argv[1]);
    dtf::sdk_resgen::write_generated_files(argv[1], dtf::sdk_resgen::synthetic_halftone_resource_set(compress_block));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sdk_resgen: %s\n", e.what());
    return 1;
  }
  return 0;
}

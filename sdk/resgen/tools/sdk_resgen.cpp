// sdk_resgen <folder>: writes the SDK's synthetic resource files into the
// folder (the build runs it with build/bin).

#include <cstdio>
#include <exception>

#include "sdk/resgen/resource_set.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sdk_resgen <output folder>\n");
    return 2;
  }
  try {
    dtf::sdk_resgen::write_resource_set(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sdk_resgen: %s\n", e.what());
    return 1;
  }
  return 0;
}

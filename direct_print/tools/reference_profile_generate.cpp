// Writes the reference printer profile and its data files into a folder:
//   zuvra_reference_profile <folder>
#include <exception>
#include <iostream>

#include "direct_print/tools/reference_profile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zuvra_reference_profile <folder>\n";
    return 2;
  }
  try {
    std::cout << dtf::direct_print::reference::write_reference_profile(argv[1]).string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}

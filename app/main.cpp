// The desktop program's entry. The program itself (command line, start-up,
// window) is not built yet: every start says so and fails, so that no script
// mistakes this for a working run.
#include <cstdio>

int main() {
  std::fputs("ZUVRA: the desktop program is not built yet.\n", stderr);
  return 1;
}

// zuvra_board_simulator: serves a printer profile's board on loopback until
// it is interrupted or its standard input closes.
//
//   zuvra_board_simulator --profile <profile.json> [--port N]
//                         [--status-interval-ms N] [--reply-delay-ms N]
//
// Prints "listening 127.0.0.1:<port>" once it accepts connections.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "direct_print/profile/profile_loader.h"
#include "testing/peers/board_simulator/board_simulator.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

int usage() {
  std::cerr << "usage: zuvra_board_simulator --profile <profile.json> [--port N] [--status-interval-ms N] "
               "[--reply-delay-ms N]\n";
  return 2;
}

bool parse_number(const char* text, unsigned long maximum, unsigned long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && errno == 0 && out <= maximum;
}

}  // namespace

int main(int argc, char** argv) {
  std::string profile_path;
  dtf::testing::BoardSimulatorOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    unsigned long number = 0;
    if (arg == "--profile") {
      profile_path = argv[++i];
    } else if (arg == "--port" && parse_number(argv[i + 1], 65535, number)) {
      options.port = static_cast<std::uint16_t>(number);
      ++i;
    } else if (arg == "--status-interval-ms" && parse_number(argv[i + 1], 600000, number)) {
      options.status_interval_ms = static_cast<std::uint32_t>(number);
      ++i;
    } else if (arg == "--reply-delay-ms" && parse_number(argv[i + 1], 600000, number)) {
      options.reply_delay_ms = static_cast<std::uint32_t>(number);
      ++i;
    } else {
      return usage();
    }
  }
  if (profile_path.empty()) return usage();

  dtf::direct_print::ProfileLoadResult loaded = dtf::direct_print::load_direct_print_profile(profile_path);
  if (!loaded.profile) {
    std::cerr << loaded.error << "\n";
    return 1;
  }
  options.profile = std::make_shared<const dtf::direct_print::DirectPrintProfile>(std::move(*loaded.profile));

  struct sigaction action {};
  action.sa_handler = on_signal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    dtf::testing::BoardSimulator board(options);
    std::cout << "listening " << board.host() << ":" << board.port() << std::endl;
    char byte = 0;
    while (!g_stop) {
      pollfd input{STDIN_FILENO, POLLIN, 0};
      if (::poll(&input, 1, 200) > 0 && ::read(STDIN_FILENO, &byte, 1) <= 0) break;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}

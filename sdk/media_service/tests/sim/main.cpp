// msc_sim_server: the simulated management application as a program. It
// binds its discovery and HTTP ports, prints them, and serves until its
// standard input closes or it receives SIGTERM or SIGINT.
//
//   msc_sim_server [--bind ADDRESS] [--discovery-port N] [--http-port N]
//                  [--version TEXT] [--token TEXT]
//                  [--printer SERIAL[,QUEUE[,IP[,MODEL[,FIRM]]]]]...
//                  [--mdx NAME,ID,FILENAME,CONTENT]...
//
// Output: one line "discovery <port> http <port>".

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/media_service/tests/sim/mediadesk_sim.h"

namespace {

std::vector<std::string> split(const std::string& text, char delimiter) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, delimiter);) parts.push_back(part);
  return parts;
}

volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  std::string bind = "127.0.0.1";
  uint16_t discovery_port = 0;
  uint16_t http_port = 0;
  msc_sim::MediadeskSim sim;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (value == nullptr) {
      std::fprintf(stderr, "msc_sim_server: %s needs a value\n", arg.c_str());
      return 2;
    }
    ++i;
    if (arg == "--bind") {
      bind = value;
    } else if (arg == "--discovery-port") {
      discovery_port = static_cast<uint16_t>(std::atoi(value));
    } else if (arg == "--http-port") {
      http_port = static_cast<uint16_t>(std::atoi(value));
    } else if (arg == "--version") {
      sim.SetVersion(std::string(value));
    } else if (arg == "--token") {
      sim.SetToken(value);
    } else if (arg == "--printer") {
      std::vector<std::string> f = split(value, ',');
      f.resize(5);
      const msc_sim::SimPrinter printer{f[1].empty() ? "Queue " + f[0] : f[1], f[2].empty() ? "192.0.2.10" : f[2], f[0],
                                        f[3].empty() ? "TAVIK TK-F210 Series Comm Driver" : f[3],
                                        f[4].empty() ? "1.00" : f[4]};
      sim.AddPrinter(printer, msc_sim::SampleCatalog(f[0]));
    } else if (arg == "--mdx") {
      std::vector<std::string> f = split(value, ',');
      f.resize(4);
      sim.SetMdxDownload(f[0], std::strtoull(f[1].c_str(), nullptr, 10), {f[3], f[2]});
    } else {
      std::fprintf(stderr, "msc_sim_server: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (!sim.Start(bind, discovery_port, http_port)) {
    std::fprintf(stderr, "msc_sim_server: cannot bind %s\n", bind.c_str());
    return 1;
  }
  std::printf("discovery %u http %u\n", sim.discovery_port(), sim.http_port());
  std::fflush(stdout);
  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  while (g_stop == 0) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 200) > 0) {
      char buffer[256];
      if (::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0) break;
    }
  }
  sim.Stop();
  return 0;
}

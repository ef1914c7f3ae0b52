// The simulated trading host and price feed as a program: both listen on 127.0.0.1 ephemeral
// ports, printed on start, and run until standard input closes or the given seconds pass.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostsim/sim_server.h"

int main(int argc, char** argv) {
  int seconds = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
  }
  hostsim::SimServer host("host");
  hostsim::SimServer price("price");
  std::printf("host 127.0.0.1 %u\nprice 127.0.0.1 %u\n", host.port(), price.port());
  std::fflush(stdout);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (seconds > 0 && std::chrono::steady_clock::now() >= deadline) break;
    ::pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 200) > 0) {
      char scratch[256];
      if (::read(STDIN_FILENO, scratch, sizeof scratch) <= 0) break;
    }
  }
  std::printf("host received %zu frames, price received %zu frames\n", host.Frames().size(),
              price.Frames().size());
  return 0;
}

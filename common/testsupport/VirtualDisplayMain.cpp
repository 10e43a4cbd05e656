// kest_virtual_display: an X server for a script. Writes the display (":N") on a line of its standard
// output and keeps the server until its standard input ends or it is asked to stop (SIGTERM, SIGINT,
// SIGHUP); either way the server stops with it.

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "VirtualDisplay.h"

namespace {

void Interrupt(int) {}

}  // namespace

int main() {
  // A stop request interrupts the read below instead of ending the program, so the server stops too.
  struct sigaction interrupt = {};
  interrupt.sa_handler = Interrupt;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &interrupt, nullptr);

  const VirtualDisplay display;
  if (display.name().empty()) {
    std::fputs("kest_virtual_display: Xvfb did not start\n", stderr);
    return 1;
  }
  std::printf("%s\n", display.name().c_str());
  std::fflush(stdout);
  char buffer[256];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

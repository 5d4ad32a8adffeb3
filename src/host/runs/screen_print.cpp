/*
 * Sends finished text straight to the standard output descriptor, either given bytes or a snapshot
 * of the machine's console formatted as text.
 */
#include "host/runs/screen_print.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/machine.h"
#include "output/dump.h"
#include "pc/write_all.h"

namespace ansiscope {

bool PrintBytes(const std::string& bytes, std::string* error) {
  // WriteAll bypasses stdio, so text still in its buffer must go out first to keep the order.
  std::fflush(stdout);
  if (WriteAll(STDOUT_FILENO, bytes.data(), bytes.size())) return true;
  *error = std::string("standard output: write failed: ") + std::strerror(errno);
  return false;
}

bool PrintScreen(Machine& m, bool colour, std::string* error) {
  ScreenSnapshot screen;
  ConSnapshot(m.console, screen);
  return PrintBytes(FormatScreenText(screen, colour), error);
}

}  // namespace ansiscope

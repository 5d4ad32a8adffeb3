#include "pc/runtime.h"

#include <unistd.h>

#include <cstdio>

#include "pc/write_all.h"

namespace ansiscope {

void RuntimeInit(Runtime& rt) {
  rt.exit_head = {};
  rt.exit_code = 0;
  rt.ended = false;
  rt.error_reported = false;
  if (!rt.write_stdout) {
    // Retried when interrupted: a Ctrl-C must not cut the line short.
    rt.write_stdout = [](const char* bytes, size_t n) { WriteAll(STDOUT_FILENO, bytes, n); };
  }
}

size_t FormatReportLine(int code, uint32_t site, char (&out)[64]) {
  int n = std::snprintf(out, sizeof out, "Runtime error %03d at %04X:%04X.\r\n", code & 0xFF,
                        (site >> 16) & 0xFFFF, site & 0xFFFF);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

namespace {

[[noreturn]] void ShutDown(Runtime& rt, int exit_code, bool report, uint32_t site) {
  rt.exit_code = exit_code & 0xFF;
  // The exit chain, last registered first; each handler is taken off before it runs.
  while (rt.exit_head) {
    ExitProc handler = rt.exit_head;
    rt.exit_head = {};
    handler.fn(handler.ctx);
  }
  if (rt.on_shutdown) rt.on_shutdown();
  if (report) {
    char line[64];
    size_t n = FormatReportLine(rt.exit_code, site, line);
    rt.write_stdout(line, n);
    rt.error_reported = true;
    rt.error_site = site;
  }
  rt.ended = true;
  throw ProgramEnded{rt.exit_code};
}

}  // namespace

void Halt(Runtime& rt, int exit_code) {
  ShutDown(rt, exit_code, false, 0);
}

void RunError(Runtime& rt, int code, ErrorSite site) {
  ShutDown(rt, code, true, static_cast<uint32_t>(site));
}

}  // namespace ansiscope

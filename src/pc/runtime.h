// The language runtime of the emulated program: the exit chain, the end of the process
// with an exit code, and the run-time error report line.
#pragma once

#include <cstdint>
#include <functional>

namespace ansiscope {

// An exit handler: a plain procedure with its module's record.
struct ExitProc {
  void (*fn)(void* ctx) = nullptr;
  void* ctx = nullptr;
  explicit operator bool() const { return fn != nullptr; }
};

// Thrown by Halt to unwind the program's line of control back to the host once the
// process has ended (the end-process call never returns).
struct ProgramEnded {
  int exit_code;
};

// Code locations for the report line, one per place an error is detected.
enum class ErrorSite : uint32_t {
  kOpenShownFile = 0x00000110,
  kEofShownFile = 0x00000128,
  kReadShownFile = 0x0000013A,
  kSaveImageHeap = 0x00020264,
};

struct Runtime {
  ExitProc exit_head;  // first handler of the exit chain
  int exit_code = 0;
  bool ended = false;
  bool error_reported = false;
  uint32_t error_site = 0;
  // Writes the report line to the real standard output; replaceable for tests.
  std::function<void(const char* bytes, size_t n)> write_stdout;
  // Steps of the shut-down path that belong to other records (flush the console...).
  std::function<void()> on_shutdown;
};

void RuntimeInit(Runtime& rt);
// Ends the program through the shut-down path with exit code (low 8 bits) and no report.
[[noreturn]] void Halt(Runtime& rt, int exit_code);
// Ends the program through the shut-down path, then writes the report line.
[[noreturn]] void RunError(Runtime& rt, int code, ErrorSite site);
// "Runtime error 002 at 0000:0110." with CR LF; returns its length.
size_t FormatReportLine(int code, uint32_t site, char (&out)[64]);

}  // namespace ansiscope

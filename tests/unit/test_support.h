// Helpers for tests: a fresh headless machine on virtual time, fed bytes directly.
#pragma once

#include <string>
#include <string_view>

#include "driver/driver.h"
#include "machine.h"
#include "platform/host/virtual_clock.h"

namespace ansiscope::testing {

struct TestMachine {
  VirtualClock clock;
  Machine m;
  explicit TestMachine(Adapter adapter = Adapter::kVga, FileSystem* fs = nullptr) : m(&clock, fs) {
    m.gfx.adapter = adapter;
    clock.Attach(&m);
    PcReset(m.pc);
    RuntimeInit(m.runtime);
    m.runtime.write_stdout = [this](const char* bytes, size_t n) { report.append(bytes, n); };
    ConStartup(m.console);
    InitMusic(m);
    GfxStartup(m.gfx);
    InitViewerState(m);
  }
  // Feeds bytes; returns the exit code if the program ended while feeding, else -1.
  int Feed(std::string_view bytes) {
    try {
      for (char c : bytes) FeedChar(m, static_cast<uint8_t>(c));
    } catch (const ProgramEnded& ended) {
      return ended.exit_code;
    }
    return -1;
  }
  // Runs the whole program (start-up again, ShowFile, the end) with a command-line text;
  // returns the exit code.
  int Run(std::string_view command_line) { return RunProgram(m, command_line); }
  // The text of row r (1-based), trailing spaces dropped.
  std::string Row(int r) const {
    std::string text;
    for (const Cell& cell : m.console.cells[r - 1]) text += static_cast<char>(cell.ch);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  uint8_t Attr(int column, int row) const { return m.console.cells[row - 1][column - 1].attr; }
  std::string report;  // what the runtime wrote to standard output
};

}  // namespace ansiscope::testing

// The host's command line: options, then the words that make the program's command line.
#pragma once

#include <string>
#include <vector>

#include "host/key_script.h"
#include "output/outputs.h"
#include "pc/gfx.h"

namespace ansiscope {

enum class DisplayKind { kAuto, kWindow, kTerminal, kNone };

struct HostOptions {
  DisplayKind display = DisplayKind::kAuto;
  Adapter adapter = Adapter::kVga;
  bool audio = true;
  std::string png_path;
  std::string dump_path;
  std::string wav_path;
  std::string trace_path;
  std::string gif_path;
  std::string font_path;
  std::vector<ScriptedKey> keys;
  CanvasKind canvas = CanvasKind::kScreen;
  int cell_width = 9;  // dots per text cell in the window: 9 as VGA text mode shows it, or 8
  bool info = false;
  unsigned baud = 0;  // 0: no pacing
  bool help = false;
  bool version = false;
  std::vector<std::string> words;  // positional words

  std::string CommandLine() const;  // the words joined by one space
  bool AnyOutput() const {
    return !png_path.empty() || !dump_path.empty() || !wav_path.empty() || !trace_path.empty() ||
           !gif_path.empty();
  }
};

// False with error set (one line naming the option) on a bad option or value.
bool ParseHostOptions(int argc, char** argv, HostOptions* options, std::string* error);
const char* HostUsage();

}  // namespace ansiscope

// The host's command line: ansiscope [OPTION]... [--] FILE...
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/keys/key_script.h"
#include "host/options/text_modes.h"
#include "output/outputs.h"
#include "pc/gfx.h"

namespace ansiscope {

enum class DisplayKind { kAuto, kWindow, kTerminal, kNone };
// A setting the file's SAUCE record decides under auto.
enum class Choice3 { kAuto, kOn, kOff };
enum class AspectChoice { kAuto, kLegacy, kSquare };  // auto, 4:3, square
enum class NewlineChoice { kAuto, kDos, kUnix };
enum class InfoFormat { kNone, kText, kJson };
// How the terminal shows the screen: as the exact picture in an image protocol, asked of
// the terminal under auto, or as text.
enum class TerminalPixels { kAuto, kSixel, kKitty, kIterm, kOff };

// The files a run leaves, in the order they are attached and finished. The thumbnail is
// the one no option names by a path: it is written from the PNG's pixels, beside it.
enum class OutputKind { kTrace, kDump, kPng, kWav, kGif, kThumbnail };
inline constexpr int kOutputKinds = 6;
// The outputs an option names by a path pattern: the first five kinds.
inline constexpr int kPathOutputKinds = 5;

struct OutputOption {
  const char* option;        // "png": the option, and the output's name in messages
  const char* bare_pattern;  // the name bare --png gives: "%n.png"
};
// Indexed by OutputKind.
inline constexpr OutputOption kOutputOptions[kOutputKinds] = {
    {"trace", "%n.trace.txt"}, {"dump", "%n.dump.txt"}, {"png", "%n.png"},
    {"wav", "%n.wav"},         {"gif", "%n.gif"},       {"thumbnail", ""},
};

inline constexpr unsigned kBaudAuto = ~0u;

struct HostOptions {
  DisplayKind display = DisplayKind::kAuto;
  Adapter adapter = Adapter::kVga;
  bool audio = true;
  // Each path output's pattern (%n, %f, %d, %%), when asked for.
  std::optional<std::string> outputs[kPathOutputKinds];
  std::string font_path;
  std::vector<ScriptedKey> keys;
  CanvasKind canvas = CanvasKind::kScreen;
  int cell_width = 0;  // dots per text cell: 8 or 9, 0 for auto (SAUCE, else 9 in the window)
  TextModeRequest text_mode;  // the PC's text mode before the program starts
  int codepage = 0;           // the glyphs' code page; 0: auto (SAUCE's font name, else 437)
  Choice3 ice = Choice3::kAuto;
  AspectChoice aspect = AspectChoice::kAuto;
  NewlineChoice newline = NewlineChoice::kAuto;
  TerminalPixels terminal_pixels = TerminalPixels::kAuto;
  bool finish_music = true;  // --music-end=finish: the music plays to its end
  uint64_t gif_hold_ms = 0;  // the final screen held this much longer in a GIF
  unsigned jobs = 0;         // headless files side by side; 0: one a core
  uint64_t timeout_ms = 0;   // a file's run ends failed after this much virtual time; 0: never
  // A recorded run (--wav, --gif, --trace) ends after this much virtual time; 0: never.
  uint64_t max_length_ms = 3600 * 1000;
  int scale = 1;            // pictures multiplied, nearest neighbour
  int thumbnail_width = 0;  // a small picture beside the --png (or a gallery's), this wide
  std::string gallery;      // --gallery: the folder of the static site made of the FILEs
  InfoFormat info = InfoFormat::kNone;
  // The line's pace in bits per second; 0: none; kBaudAuto: files whose SAUCE says
  // ANSiMation at kAnsiMationBaud, the others none.
  unsigned baud = kBaudAuto;
  bool help = false;
  bool version = false;
  // PNG compression, 1 fastest to 9 smallest.
  int png_level = kPngLevelDefault;
  std::vector<std::string> files;  // the FILE operands, "-" for standard input

  // A path output's pattern (not the thumbnail's, which has none).
  const std::optional<std::string>& output(OutputKind kind) const {
    return outputs[static_cast<int>(kind)];
  }
  bool AnyOutput() const {
    for (const auto& pattern : outputs) {
      if (pattern) return true;
    }
    return false;
  }
};

// False with error set (one line naming the option) on a bad option, value or conflict.
bool ParseHostOptions(int argc, char** argv, HostOptions* options, std::string* error);
const char* HostUsage();

}  // namespace ansiscope

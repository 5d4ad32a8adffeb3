/*
 * Turns the options and an optional SAUCE record into one FileSetup, then applies it to a machine
 * and its clock. DecideSetupForFile and DecideSetupForBytes only look for the record and pass it,
 * or null, to DecideSetup, where an option beats the record and the record beats the default.
 * PrepareMachine has to run before the program does, because the automatic newline rule hangs on a
 * hook that sees the first block read.
 */
#include "host/plan/file_setup.h"

#include <sys/stat.h>

#include <algorithm>

#include "driver/machine.h"
#include "host/time/scripted_clock.h"
#include "render/cp437.h"
#include "render/text_render.h"

namespace ansiscope {

// Flags 05h shifted right once are 2, so 9 dots; the bit below is the iCE flag. The values 0 and 3
// both give 0, which DecideSetup takes as no wish.
int SauceCellWidth(const SauceRecord& sauce) {
  switch ((sauce.flags >> 1) & 3) {
    case 1:
      return 8;
    case 2:
      return 9;
    default:
      return 0;
  }
}

// Flags 10h shifted right by three are 2, the one value that means square.
bool SauceSquare(const SauceRecord& sauce) {
  return ((sauce.flags >> 3) & 3) == 2;
}

bool SauceAnsiMation(const SauceRecord& sauce) {
  return sauce.data_type == kSauceCharacter && sauce.file_type == kSauceAnsiMation;
}

bool SauceIce(const SauceRecord& sauce) {
  return (sauce.flags & 0x01) != 0;
}

FileSetup DecideSetup(const HostOptions& options, const SauceRecord* sauce) {
  FileSetup d;
  if (sauce) {
    d.have_sauce = true;
    d.sauce = *sauce;
  }
  // The screen comes first, since the cell width below depends on its columns.
  d.screen = DecideScreen(options, sauce);
  d.ice =
      options.ice == Choice3::kOn || (options.ice == Choice3::kAuto && sauce && SauceIce(*sauce));
  // A clear iCE bit is an answer too: under kAuto a record without it reports "SAUCE" with ice
  // false.
  d.ice_from = options.ice != Choice3::kAuto ? "option" : sauce ? "SAUCE" : "default";
  const int sauce_width = sauce ? SauceCellWidth(*sauce) : 0;
  // The VGA's own text modes have 9-dot cells on screen; an EGA's, the VESA modes' and
  // wider art's have 8.
  const bool nine_dots =
      options.adapter == Adapter::kVga && d.screen.mode.columns <= kDefaultColumns;
  d.window_cell_width = options.cell_width ? options.cell_width
                        : sauce_width      ? sauce_width
                        : nine_dots        ? kVgaCellWidth
                                           : kGlyphWidth;
  // Pictures fall back to 8 dots whatever the adapter, so without an option or a record the window
  // may use 9 while a picture uses 8.
  d.picture_cell_width = options.cell_width ? options.cell_width : sauce_width ? sauce_width : 8;
  d.cell_width_from = options.cell_width ? "option" : sauce_width ? "SAUCE" : "default";
  d.window_square = options.aspect == AspectChoice::kSquare ||
                    (options.aspect == AspectChoice::kAuto && sauce && SauceSquare(*sauce));
  d.picture_stretch = options.aspect == AspectChoice::kLegacy;
  // The aspect bits, unlike the iCE bit, can say nothing: 0 leaves "default", while 1 (flags 08h)
  // reports "SAUCE" although window_square stays false.
  d.aspect_from = options.aspect != AspectChoice::kAuto     ? "option"
                  : sauce && ((sauce->flags >> 3) & 3) != 0 ? "SAUCE"
                                                            : "default";
  d.newline = options.newline;
  if (options.baud != kBaudAuto) {
    d.baud = options.baud;
    d.baud_from = "option";
  } else if (sauce && SauceAnsiMation(*sauce)) {
    d.baud = kAnsiMationBaud;
    d.baud_from = "SAUCE";
  }
  return d;
}

FileSetup DecideSetupForFile(const HostOptions& options, const std::string& path) {
  // stat follows links, so a link to a regular file has its record read. Failure of any kind here
  // counts as having no record, and the error text is dropped.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return DecideSetup(options, nullptr);
  SauceRecord record;
  bool found = false;
  std::string error;
  if (!ReadSauce(path, &record, &found, &error) || !found) return DecideSetup(options, nullptr);
  return DecideSetup(options, &record);
}

FileSetup DecideSetupForBytes(const HostOptions& options, const std::string& bytes) {
  SauceRecord record;
  // Room for the record and the longest comment block, 5 bytes and 255 lines. The minimum keeps
  // the subtraction below from wrapping when the file is shorter.
  const size_t tail = std::min(bytes.size(), kSauceRecordBytes + 5 + 255 * kSauceCommentLineBytes);
  if (!ParseSauce(bytes.substr(bytes.size() - tail), &record)) return DecideSetup(options, nullptr);
  return DecideSetup(options, &record);
}

void PrepareMachine(Machine& m, ScriptedClock& clock, const HostOptions& options,
                    const FileSetup& setup) {
  m.gfx.adapter = options.adapter;
  ConSetVideoBios(m.console, VideoBiosFor(setup.screen.mode, options.adapter != Adapter::kNone,
                                          AdapterCharHeight(options.adapter)));
  m.finish_music_at_end = options.finish_music;
  clock.SetKeys(options.keys);
  clock.SetBaud(setup.baud);
  switch (setup.newline) {
    case NewlineChoice::kUnix:
      m.console.lf_starts_line = true;
      break;
    case NewlineChoice::kAuto:
      // The hook refers to m rather than copying it, so it may run only while that machine lives.
      m.dos.on_first_block = [&m](const uint8_t* bytes, size_t n) {
        m.console.lf_starts_line = LooksUnixText(bytes, n);
      };
      break;
    case NewlineChoice::kDos:
      break;
  }
}

std::string FontHeightRefusal(const HostOptions& options, int font_height, const FileSetup& setup) {
  const int height = setup.screen.mode.char_height;
  // A font_height of 0 passes like a matching one; a 16-line font against cells of 8 lines is
  // refused.
  if (options.font_path.empty() || font_height == 0 || font_height == height) return "";
  return HarmlessText(options.font_path) + ": the font's glyphs are " +
         std::to_string(font_height) + " lines high; the text mode " +
         TextModeName(setup.screen.mode) + " has cells of " + std::to_string(height) +
         " (--text-mode or --font)";
}

// One carriage return outweighs any number of line feeds: LF then CR gives false, LF then 26 then
// CR gives true. Empty input gives false.
bool LooksUnixText(const uint8_t* bytes, size_t n) {
  bool line_feed = false;
  for (size_t i = 0; i < n && i < kNewlineSniffBytes; ++i) {
    if (bytes[i] == 26) break;  // the file ends here for the program
    if (bytes[i] == '\r') return false;
    line_feed = line_feed || bytes[i] == '\n';
  }
  return line_feed;
}

}  // namespace ansiscope

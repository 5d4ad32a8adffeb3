// One file's run, set up in one place for every host: decided once before it runs from the
// options and the file's SAUCE record (the text mode and the glyphs, iCE colours, dots per
// cell, the aspect, the newline rule, the line's pace), then given to the machine and its
// clock by PrepareMachine.
#pragma once

#include <string>

#include "host/options/options.h"
#include "host/plan/screen_setup.h"
#include "render/formats/sauce.h"

namespace ansiscope {

struct Machine;
class ScriptedClock;

struct FileSetup {
  ScreenChoice screen;           // the PC's text mode and the glyphs' font
  bool ice = false;              // the blink bit selects bright backgrounds; nothing blinks
  int window_cell_width = 9;     // in the window, the terminal's pictures and the web
  int picture_cell_width = 8;    // in --png and --gif
  bool window_square = false;    // the window shows square pixels rather than the PC's 4:3
  bool picture_stretch = false;  // pictures stretched to 4:3 (nearest-neighbour rows)
  NewlineChoice newline = NewlineChoice::kDos;  // kAuto until the file's start is seen
  unsigned baud = 0;                            // the line's pace; 0: none
  bool have_sauce = false;
  SauceRecord sauce;
  // Where each choice came from, for --info: "option", "SAUCE" or "default".
  const char* ice_from = "default";
  const char* cell_width_from = "default";
  const char* aspect_from = "default";
  const char* baud_from = "default";
};

// The line's pace of --baud=auto for a file whose SAUCE says ANSiMation: the V.32bis modems
// of 14,400 bits a second that most boards and callers had when those files were drawn.
inline constexpr unsigned kAnsiMationBaud = 14400;

// Whether the record says ANSiMation (Character, file type 2).
bool SauceAnsiMation(const SauceRecord& sauce);

// The SAUCE record's letter spacing (flags bits 1-2): 8, 9, or 0 when it says nothing.
int SauceCellWidth(const SauceRecord& sauce);
// Its aspect (bits 3-4): true when it asks for square pixels.
bool SauceSquare(const SauceRecord& sauce);
bool SauceIce(const SauceRecord& sauce);

// The decision for a file with (or without) a SAUCE record.
FileSetup DecideSetup(const HostOptions& options, const SauceRecord* sauce);
// The same, reading the record of a regular file (a pipe's is not read: its bytes are the
// program's).
FileSetup DecideSetupForFile(const HostOptions& options, const std::string& path);
// The same for a file held in memory (a pack's member).
FileSetup DecideSetupForBytes(const HostOptions& options, const std::string& bytes);

// Sets the machine and its clock up for the file, before the program starts: the adapter,
// the text mode in the video BIOS, the music let to finish or not, the newline rule (auto: decided
// from the first block of the file the program reads), the scripted keys and the line's pace.
void PrepareMachine(Machine& m, ScriptedClock& clock, const HostOptions& options,
                    const FileSetup& setup);

// The --font (font_height lines) against the file's text mode: "" when they fit or there
// is no --font, else the one line that refuses the file.
std::string FontHeightRefusal(const HostOptions& options, int font_height, const FileSetup& setup);

// Whether text was converted on Unix: line feeds and no carriage return before any
// Ctrl-Z in its first 64 KiB (DOS editors always wrote both).
inline constexpr size_t kNewlineSniffBytes = 64 * 1024;
bool LooksUnixText(const uint8_t* bytes, size_t n);

}  // namespace ansiscope

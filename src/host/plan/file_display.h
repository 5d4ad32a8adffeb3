// How one file is shown, decided once before it runs from the options and the file's
// SAUCE record: iCE colours, dots per cell, the aspect, the newline rule.
#pragma once

#include <string>

#include "host/options/options.h"
#include "render/formats/sauce.h"

namespace ansiscope {

struct Machine;

struct FileDisplay {
  bool ice = false;              // the blink bit selects bright backgrounds; nothing blinks
  int window_cell_width = 9;     // in the window, the terminal's pictures and the web
  int picture_cell_width = 8;    // in --png and --gif
  bool window_square = false;    // the window shows square pixels rather than the PC's 4:3
  bool picture_stretch = false;  // pictures stretched to 4:3 (nearest-neighbour rows)
  NewlineChoice newline = NewlineChoice::kDos;  // kAuto until the file's start is seen
  bool have_sauce = false;
  SauceRecord sauce;
};

// The SAUCE record's letter spacing (flags bits 1-2): 8, 9, or 0 when it says nothing.
int SauceCellWidth(const SauceRecord& sauce);
// Its aspect (bits 3-4): true when it asks for square pixels.
bool SauceSquare(const SauceRecord& sauce);
bool SauceIce(const SauceRecord& sauce);

// The decision for a file with (or without) a SAUCE record.
FileDisplay DecideDisplay(const HostOptions& options, const SauceRecord* sauce);
// The same, reading the record of a regular file (a pipe's is not read: its bytes are the
// program's).
FileDisplay DecideDisplayForFile(const HostOptions& options, const std::string& path);
// The same for a file held in memory (a pack's member).
FileDisplay DecideDisplayForBytes(const HostOptions& options, const std::string& bytes);

// Sets the machine up for the file: the music let to finish or not, the newline rule (auto:
// decided from the first block of the file the program reads).
void ApplyFileDisplay(Machine& m, const HostOptions& options, const FileDisplay& display);

// Whether text was converted on Unix: line feeds and no carriage return before any
// Ctrl-Z in its first 64 KiB (DOS editors always wrote both).
inline constexpr size_t kNewlineSniffBytes = 64 * 1024;
bool LooksUnixText(const uint8_t* bytes, size_t n);

}  // namespace ansiscope

// --info: what a file's SAUCE record says, what is wrong with it, and how ansiscope will
// draw it (its format, size, colours, cells and glyphs, and where each came from), as a
// record for the callers that build on it (the gallery) and as text or one JSON object a
// line. Every text from the file comes out with control characters replaced, and the JSON
// is UTF-8 whatever the bytes of a name: a hostile record cannot reach the terminal raw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/options/options.h"
#include "host/sources/art_sources.h"
#include "render/formats/sauce.h"

namespace ansiscope {

struct FileInfoRecord {
  std::string label;  // as messages name it: "art.ans", "pack.zip:dir/x.bin", "folder/x.pcb"
  uint64_t bytes = 0;
  bool found = false;  // a SAUCE record
  SauceRecord sauce;
  std::vector<std::string> problems;  // what is wrong with the record, a phrase each

  // As it will be drawn. Each *_from says where the value came from: "header", "SAUCE",
  // "the format", "the file", "option" or "default".
  std::string format;  // "text" (run by the program) or a canvas's: "BIN", "Tundra"...
  int columns = 80;
  const char* columns_from = "default";
  int rows = 25;  // a canvas's rows; for text, the screen's
  const char* rows_from = "the screen";
  bool ice = false;
  const char* ice_from = "default";
  int window_cell_width = 9;
  int picture_cell_width = 8;
  const char* cell_width_from = "default";
  bool window_square = false;
  bool picture_stretch = false;
  const char* aspect_from = "default";
  std::string font;  // "the file's own, 8x16, 256 glyphs", "code page 437, 16 lines"...
  const char* font_from = "default";
  // For text, the screen: "80x50, cells of 8 lines, 640x400 in pictures (SAUCE font IBM
  // VGA50)", and a font or code page that cannot be shown ("font Amiga Topaz 1+ is not
  // available: shown with IBM VGA"; empty when none).
  TextMode text_mode;
  std::string text_mode_line;
  std::string text_mode_why;
  int codepage = 437;
  int char_height = 16;
  std::string font_why;
  std::string note;
  bool true_colour = false;  // 24-bit colours past the 16
  unsigned baud = 0;         // the line's pace, bits a second; 0: none
  const char* baud_from = "default";
  bool unix_newlines = false;
  const char* newline_from = "default";  // "option", "the file" (sniffed) or "default"
};

// The record of one item of the sources (a file, a member, standard input); false with
// error set (one line) when it cannot be read.
bool DescribeFile(const ArtItem& item, const HostOptions& options, FileInfoRecord* record,
                  std::string* error);
// The same for an item whose bytes are already held (a gallery's piece).
void DescribeBytes(const ArtItem& item, std::string_view bytes, const HostOptions& options,
                   FileInfoRecord* record);

// The record one field a line; the SAUCE fields only where the record has them, no line
// without a value.
std::string InfoText(const FileInfoRecord& record);
// The record as one JSON object and a line feed.
std::string InfoJson(const FileInfoRecord& record);

// A JSON string, its quotes included: control characters escaped, and each byte that is not
// part of UTF-8 given as the Latin-1 character of its value (\u00e9 for E9h). In a script of
// a web page (in_script), also < > and & escaped, so that nothing can end the script.
std::string JsonString(const std::string& text, bool in_script = false);

}  // namespace ansiscope

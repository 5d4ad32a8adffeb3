// Bytes the terminal display writes per frame, for the final screens of real files: the
// full redraw of the first frame, a redraw after every cell changed, a one-cell change,
// and the time the renderer takes for a full frame.
//   usage: terminal_frames DUMP...   (dumps written by ansiscope --dump)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/terminal/terminal_render.h"
#include "render/cp437.h"

using namespace ansiscope;

namespace {

// Decodes one UTF-8 sequence and moves i past it; i must be inside the string. The lead byte gives
// the number of following bytes, each adding six bits: E2 96 88 becomes 2, then 0x96, then 0x2588.
// A sequence cut off by the end of the string yields what was read so far.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
  uint8_t b = static_cast<uint8_t>(s[i++]);
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  uint32_t cp = more == 3 ? b & 7 : more == 2 ? b & 15 : more == 1 ? b & 31 : b;
  while (more-- > 0 && i < s.size()) cp = (cp << 6) | (static_cast<uint8_t>(s[i++]) & 0x3F);
  return cp;
}

bool ReadDump(const char* path, ScreenSnapshot& s) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 55) return false;
  for (int r = 0; r < kDefaultRows; ++r) {
    const std::string& g = lines[5 + r];
    size_t i = 0;
    // A glyph row that ends early leaves its remaining cells as the snapshot was constructed.
    for (int c = 0; c < kDefaultColumns && i < g.size(); ++c) {
      uint32_t cp = NextCodePoint(g, i);
      uint8_t ch = ' ';
      // Reverse lookup in which the lowest matching code wins. Code 0 is not tried, and a
      // character without a match stays a space.
      for (int k = 1; k < 256; ++k) {
        if (kCp437ToUnicode[k] == cp) {
          ch = static_cast<uint8_t>(k);
          break;
        }
      }
      s.cells[r][c].ch = ch;
      // Two hex digits a cell without separators: column 10 reads characters 20 and 21, and "1F"
      // gives 31.
      s.cells[r][c].attr =
          static_cast<uint8_t>(std::stoi(lines[30 + r].substr(2 * c, 2), nullptr, 16));
    }
  }
  // The cursor stays at 1, 1 if the line does not parse.
  int column = 1, row = 1;
  std::sscanf(lines[2].c_str(), "cursor %d %d", &column, &row);
  s.column = static_cast<uint8_t>(column);
  s.row = static_cast<uint8_t>(row);
  return true;
}

struct Figures {
  size_t first = 0, all_changed = 0, one_cell = 0;
  double full_us = 0;
};

// One renderer serves all the frames, and each figure depends on the frame shown before it, so the
// order of the calls must stay.
Figures Measure(const ScreenSnapshot& picture, TerminalColours colours) {
  Figures f;
  TerminalRenderer r;
  RenderInit(r, colours, 80, 25);
  RenderStart(r);
  f.first = RenderFrame(r, picture).size();
  // Every cell different: the same picture with each glyph changed.
  ScreenSnapshot changed = picture;
  for (int r = 0; r < changed.rows(); ++r) {
    for (int c = 0; c < changed.columns(); ++c) {
      // Flipping a bit guarantees a different glyph in each cell, whatever the picture holds.
      changed.cells[r][c].ch = static_cast<uint8_t>(changed.cells[r][c].ch ^ 1);
    }
  }
  f.all_changed = RenderFrame(r, changed).size();
  ScreenSnapshot one = changed;
  one.cells[12][40].ch = static_cast<uint8_t>(one.cells[12][40].ch ^ 2);
  // Flips the lowest bit of both colour halves, so 0x07 becomes 0x16 and the cell changes in
  // glyph, foreground and background.
  one.cells[12][40].attr = static_cast<uint8_t>(one.cells[12][40].attr ^ 0x11);
  f.one_cell = RenderFrame(r, one).size();
  const int kRounds = 2000;
  auto start = std::chrono::steady_clock::now();
  size_t sink = 0;
  // The renderer last showed one, so starting with picture makes each round, the first included,
  // change the glyph of every cell.
  for (int i = 0; i < kRounds; ++i) sink += RenderFrame(r, i % 2 ? one : picture).size();
  auto us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start);
  // Using sink in the result keeps the rendering from being optimised away; it adds a microsecond
  // only if no bytes came out at all.
  f.full_us = us.count() / kRounds + (sink == 0 ? 1 : 0);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%-22s %-6s %9s %9s %9s %11s\n", "file", "colour", "first", "all-new", "one-cell",
              "full frame");
  for (int i = 1; i < argc; ++i) {
    ScreenSnapshot s;
    if (!ReadDump(argv[i], s)) {
      std::fprintf(stderr, "%s: not a dump\n", argv[i]);
      return 1;
    }
    std::string name = argv[i];
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
    name = name.substr(name.find_last_of('/') + 1);
    if (name.size() > 5) name.resize(name.size() - 5);  // ".dump"
    for (TerminalColours colours : {TerminalColours::k16, TerminalColours::kTrue}) {
      Figures f = Measure(s, colours);
      std::printf("%-22.22s %-6s %9zu %9zu %9zu %8.1f us\n", name.c_str(),
                  colours == TerminalColours::k16 ? "16" : "24-bit", f.first, f.all_changed,
                  f.one_cell, f.full_us);
    }
  }
  return 0;
}

// Avatar/0: text with the binary codes of the FidoNet BBSes. ^L clears the screen (and sets
// the attribute to 3), ^Y repeats a character, ^V leads the attribute and cursor codes. The
// codes of Avatar/0+ are passed over by their lengths.
#include <string>

#include "render/formats/art_canvas.h"
#include "render/formats/art_loading.h"

namespace ansiscope {

namespace {

constexpr uint8_t kClear = 0x0C;   // ^L
constexpr uint8_t kRepeat = 0x19;  // ^Y character count
constexpr uint8_t kLead = 0x16;    // ^V
constexpr uint8_t kClearedAttribute = 3;

// The bytes a ^V code takes after the ^V, data[at] being the code; 0 when it is cut short.
// Codes it does not know take their code byte alone.
size_t AvatarCode(std::string_view data, size_t at, art::StreamCanvas& out, uint8_t* attr) {
  auto arg = [&](size_t k) { return static_cast<uint8_t>(data[at + k]); };
  auto needs = [&](size_t args) { return data.size() - at > args; };
  switch (arg(0)) {
    case 1:  // ^A attribute: its blink bit is ^V^B's
      if (!needs(1)) return 0;
      *attr = arg(1) & 0x7F;
      return 2;
    case 2:  // ^B blink on
      *attr |= 0x80;
      return 1;
    case 3:  // ^C up
      if (out.row > 0) --out.row;
      return 1;
    case 4:  // ^D down
      ++out.row;
      return 1;
    case 5:  // ^E left
      if (out.column > 0) --out.column;
      return 1;
    case 6:  // ^F right
      if (out.column + 1 < out.columns()) ++out.column;
      return 1;
    case 7:  // ^G clear to the end of the line
      out.ClearToEnd(Cell{' ', *attr});
      return 1;
    case 8:  // ^H row column, from 1
      if (!needs(2)) return 0;
      out.row = arg(1) > 0 ? arg(1) - 1u : 0;
      out.column = arg(2) > 0 ? std::min<size_t>(arg(2) - 1u, out.columns() - 1) : 0;
      return 3;
    // Avatar/0+: insert mode, scrolls, area fills, deletion, pattern repeats.
    case 9:
    case 14:
      return 1;
    case 10:
    case 11:
      return needs(5) ? 6 : 0;
    case 12:
      return needs(3) ? 4 : 0;
    case 13:
      return needs(4) ? 5 : 0;
    case kRepeat: {
      if (!needs(1)) return 0;
      const size_t pattern = arg(1);
      return needs(pattern + 2) ? pattern + 3 : 0;
    }
    default:
      return 1;
  }
}

}  // namespace

bool LoadAvatar(std::string_view file, const ArtSauce* sauce, IceColours ice, ArtCanvas* canvas,
                std::string* error) {
  const std::string_view data = ArtData(file);
  art::StreamCanvas out(sauce, false);
  uint8_t attr = 0x07;
  for (size_t at = 0; at < data.size(); ++at) {
    const uint8_t c = static_cast<uint8_t>(data[at]);
    switch (c) {
      case 0x1A:  // the end of a DOS text file
        at = data.size();
        continue;
      case '\n':
        out.NewLine();
        continue;
      case '\r':
        out.column = 0;
        continue;
      case '\t':
        out.Tab();
        continue;
      case '\b':
        if (out.column > 0) --out.column;
        continue;
      case '\a':
        continue;
      case kClear:
        out.Clear();
        attr = kClearedAttribute;
        continue;
      case kRepeat:
        if (data.size() - at < 3) {
          at = data.size();
          continue;
        }
        for (uint8_t n = static_cast<uint8_t>(data[at + 2]); n > 0; --n) {
          out.Put(static_cast<uint8_t>(data[at + 1]), attr);
        }
        at += 2;
        continue;
      case kLead: {
        const size_t length = at + 1 < data.size() ? AvatarCode(data, at + 1, out, &attr) : 0;
        at = length == 0 ? data.size() : at + length;
        continue;
      }
      default:
        out.Put(c, attr);
    }
  }
  if (!out.Finish("Avatar", canvas, error)) return false;
  art::DecideIce(ice, art::SauceSaysIce(sauce), art::SauceIceFrom(sauce), canvas);
  TrimArtRows(canvas);
  return true;
}

}  // namespace ansiscope

// PCBoard: text with @-codes, as the BBS sent it to its callers. @X and two hex digits set
// the attribute (background first), @CLS@ clears the screen, @POS:n@ moves to column n,
// @CLREOL@ clears to the end of the line; every other @ is text, as the BBS left a macro
// it did not know.
#include <algorithm>
#include <string>

#include "render/formats/art_canvas.h"
#include "render/formats/art_loading.h"

namespace ansiscope {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The length of the code at data[at] (an '@') once carried out, or 0 when it is text.
size_t PcBoardCode(std::string_view data, size_t at, art::StreamCanvas& out, uint8_t* attr) {
  const std::string_view rest = data.substr(at);
  if (rest.size() >= 4 && rest[1] == 'X') {
    const int background = HexDigit(rest[2]);
    const int foreground = HexDigit(rest[3]);
    if (background < 0 || foreground < 0) return 0;
    *attr = static_cast<uint8_t>(background << 4 | foreground);
    return 4;
  }
  if (rest.substr(0, 5) == "@CLS@") {
    out.Clear();
    return 5;
  }
  if (rest.substr(0, 8) == "@CLREOL@") {
    out.ClearToEnd(Cell{' ', *attr});
    return 8;
  }
  if (rest.substr(0, 5) == "@POS:") {
    size_t n = 0;
    size_t i = 5;
    for (; i < rest.size() && i < 9 && rest[i] >= '0' && rest[i] <= '9'; ++i) {
      n = n * 10 + static_cast<size_t>(rest[i] - '0');
    }
    if (i == 5 || i >= rest.size() || rest[i] != '@') return 0;
    out.column = n > 0 ? std::min(n - 1, out.columns() - 1) : 0;
    return i + 1;
  }
  return 0;
}

}  // namespace

bool LoadPcBoard(std::string_view file, const ArtSauce* sauce, IceColours ice, ArtCanvas* canvas,
                 std::string* error) {
  const std::string_view data = ArtData(file);
  art::StreamCanvas out(sauce, false);
  uint8_t attr = 0x07;
  for (size_t at = 0; at < data.size(); ++at) {
    const char c = data[at];
    if (c == '\x1A') break;  // the end of a DOS text file
    switch (c) {
      case '\n':
        out.NewLine();
        continue;
      case '\r':
        continue;
      case '\t':
        out.Tab();
        continue;
      case '@':
        if (size_t length = PcBoardCode(data, at, out, &attr)) {
          at += length - 1;
          continue;
        }
        break;
      default:
        break;
    }
    out.Put(static_cast<uint8_t>(c), attr);
  }
  if (!out.Finish("PCBoard", canvas, error)) return false;
  // The background's high digit is the attribute's bit 7: blinking, or bright with iCE.
  art::DecideIce(ice, art::SauceSaysIce(sauce), art::SauceIceFrom(sauce), canvas);
  TrimArtRows(canvas);
  return true;
}

}  // namespace ansiscope

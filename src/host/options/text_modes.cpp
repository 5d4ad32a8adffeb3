#include "host/options/text_modes.h"

#include <charconv>

namespace ansiscope {

namespace {

// What a card could show: 0 in height means the adapter's own 80x25 cells.
struct Preset {
  int columns, rows, height;
  bool ega, vga, none;  // the adapters that have it
  const char* card;     // for the refusal: "a VGA", "an EGA or a VGA"
};

constexpr Preset kPresets[] = {
    {80, 25, 0, true, true, true, ""},
    {40, 25, 0, true, true, true, ""},
    {80, 43, 8, true, true, false, "an EGA or a VGA"},
    {80, 50, 8, false, true, false, "a VGA"},
    {80, 28, 14, false, true, false, "a VGA"},
    {80, 30, 16, false, true, false, "a VGA"},
    {132, 25, 16, false, true, false, "a VGA with VESA text modes"},
    {132, 43, 8, false, true, false, "a VGA with VESA text modes"},
    {132, 50, 8, false, true, false, "a VGA with VESA text modes"},
};

// Reads a decimal number at *at, which moves past it; false when there is none.
bool ReadNumber(const char** at, const char* end, int* value) {
  auto [past, ec] = std::from_chars(*at, end, *value);
  if (ec != std::errc() || past == *at) return false;
  *at = past;
  return true;
}

// The next character at *at is c, which it moves past.
bool ReadChar(const char** at, const char* end, char c) {
  if (*at == end || **at != c) return false;
  ++*at;
  return true;
}

const Preset* FindPreset(int columns, int rows) {
  for (const Preset& p : kPresets) {
    if (p.columns == columns && p.rows == rows) return &p;
  }
  return nullptr;
}

bool Has(const Preset& p, Adapter adapter) {
  return adapter == Adapter::kVga ? p.vga : adapter == Adapter::kEga ? p.ega : p.none;
}

const char* AdapterName(Adapter adapter) {
  return adapter == Adapter::kVga ? "a VGA" : adapter == Adapter::kEga ? "an EGA" : "no EGA or VGA";
}

}  // namespace

bool ParseTextModeRequest(const std::string& text, TextModeRequest* request, std::string* why) {
  if (text == "auto") {
    *request = TextModeRequest{};
    return true;
  }
  // One pass from left to right: COLS, 'x', ROWS, then ':' and HEIGHT or the end.
  TextModeRequest r;
  r.automatic = false;
  const char* at = text.data();
  const char* end = at + text.size();
  bool have_height = false;
  bool ok =
      ReadNumber(&at, end, &r.columns) && ReadChar(&at, end, 'x') && ReadNumber(&at, end, &r.rows);
  if (ok && at != end) {
    have_height = true;
    ok = ReadChar(&at, end, ':') && ReadNumber(&at, end, &r.height) && at == end;
  }
  if (!ok) {
    *why = "'" + text + "' is not auto or COLSxROWS[:HEIGHT] (80x50, 132x25, 160x25:16)";
    return false;
  }
  if (r.columns < kMinColumns || r.columns > kMaxColumns) {
    *why = "the columns are 40 to 255, not " + std::to_string(r.columns);
    return false;
  }
  if (r.rows < kMinRows || r.rows > kMaxRows) {
    *why = "the rows are 25 to 255, not " + std::to_string(r.rows);
    return false;
  }
  if (have_height && r.height != 8 && r.height != 14 && r.height != 16) {
    *why = "the character height is 8, 14 or 16, not " + std::to_string(r.height);
    return false;
  }
  *request = r;
  return true;
}

int AdapterCharHeight(Adapter adapter) {
  return adapter == Adapter::kVga ? 16 : adapter == Adapter::kEga ? 14 : 8;
}

TextMode AdapterTextMode(Adapter adapter) {
  return TextMode{kDefaultColumns, kDefaultRows, AdapterCharHeight(adapter), false};
}

bool ResolveTextMode(const TextModeRequest& request, Adapter adapter, TextMode* mode,
                     std::string* why) {
  if (request.automatic) {
    *mode = AdapterTextMode(adapter);
    return true;
  }
  const std::string name = std::to_string(request.columns) + "x" + std::to_string(request.rows);
  const Preset* preset = FindPreset(request.columns, request.rows);
  const int own = AdapterCharHeight(adapter);
  TextMode m{request.columns, request.rows, 0, request.columns <= kMinColumns};
  if (preset &&
      (request.height == 0 || request.height == (preset->height ? preset->height : own))) {
    if (!Has(*preset, adapter)) {
      *why = "the text mode " + name + " needs " + preset->card + "; the adapter is " +
             AdapterName(adapter) + " (--adapter)";
      return false;
    }
    m.char_height = preset->height ? preset->height : own;
  } else {
    // A screen no card had, for art drawn wider or taller than one.
    m.char_height = request.height ? request.height : own;
  }
  if (adapter == Adapter::kNone && m.rows != kDefaultRows) {
    *why = "without an EGA or VGA the program reads 25 rows, not " + std::to_string(m.rows) +
           " (--adapter=none)";
    return false;
  }
  *mode = m;
  return true;
}

std::string TextModeName(const TextMode& mode) {
  return std::to_string(mode.columns) + "x" + std::to_string(mode.rows) + ":" +
         std::to_string(mode.char_height);
}

}  // namespace ansiscope

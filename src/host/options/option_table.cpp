/*
 * Holds the table of options and the setters its rows point to. A row pairs a name with its
 * value's form, its help text and a function that writes one field of HostOptions; setters shared
 * by several rows are templates on that field. The caller finds a row by name, matches the value
 * against the row's words if it has them, and then calls set, so setters of word rows trust the
 * number they get and the others parse the text themselves. No setter looks at another option, so
 * the order of options does not matter here, and rules between options belong after the last one
 * is read.
 */
#include "host/options/option_table.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace ansiscope {

namespace {

// Accepts digits alone: from_chars takes no sign or leading blank for an unsigned type, and
// stopping short of the end (12x) or overflowing 64 bits refuses the text. Both limits are
// included. After false, value may still hold the number that was out of range, so it counts only
// after true.
bool ParseWhole(const std::string& text, uint64_t min, uint64_t max, uint64_t* value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && *value >= min &&
         *value <= max;
}

// A decimal number with up to three decimals (2, 0.5, 10.25) in thousandths, its whole
// part at most max_whole.
bool ParseThousandths(const std::string& text, uint64_t max_whole, uint64_t* thousandths) {
  // Only the first dot splits the text. In 1.2.3 the fraction is 2.3, whose second dot fails the
  // digit test below.
  const size_t dot = text.find('.');
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  uint64_t whole = 0;
  // Digits are needed on both sides of a dot: .5 fails as an empty whole part, and 2. by the empty
  // fraction. A fourth decimal is refused rather than rounded.
  if (!ParseWhole(text.substr(0, dot), 0, max_whole, &whole) || fraction.size() > 3 ||
      (dot != std::string::npos && fraction.empty())) {
    return false;
  }
  // Missing decimals count as zeros, so the part always has three digits: 10.25 goes 2, 25, 250
  // and gives 10250 thousandths, where reading 25 as a plain number would give 10025.
  uint64_t part = 0;
  for (size_t i = 0; i < 3; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return false;
    part = part * 10 + static_cast<uint64_t>(c - '0');
  }
  *thousandths = whole * 1000 + part;
  return true;
}

// A length of time: seconds, or a number with s, m or h (90, 1.5m, 2h); at most 1000 hours.
bool ParseDuration(std::string text, uint64_t* ms) {
  // The unit is in milliseconds and the number in thousandths, hence the division by 1000 at the
  // end: 1.5m is 1500 * 60000 / 1000 = 90000 ms. A lone unit letter leaves an empty text, which
  // ParseThousandths refuses.
  uint64_t unit_ms = 1000;
  if (!text.empty() && std::strchr("hms", text.back()) != nullptr) {
    unit_ms = text.back() == 'h' ? 3600 * 1000 : text.back() == 'm' ? 60 * 1000 : 1000;
    text.pop_back();
  }
  uint64_t thousandths = 0;
  // 3600000 is 1000 hours in seconds, the largest whole part that can be right in any unit. It
  // also keeps the product in range: even with h it stays near 1.3e16, well inside 64 bits.
  if (!ParseThousandths(text, 3600000, &thousandths)) return false;
  *ms = thousandths * unit_ms / 1000;
  // The whole part's limit does not suffice for minutes and hours, nor for a fraction on top:
  // 1001h and 3600000.5 get this far and are refused here.
  return *ms <= 1000ull * 3600 * 1000;
}

// A path pattern: %n, %f, %d and %% are the only escapes.
bool ValidPattern(const std::string& pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    // A % at the very end has no letter after it and is refused, as is one before any other
    // character.
    if (i + 1 >= pattern.size() || std::strchr("nfd%", pattern[i + 1]) == nullptr) return false;
    // Skips the escape's second character, so that the second % of %% is not taken for the start
    // of a new escape: %%x is valid.
    ++i;
  }
  return true;
}

// The kind is both the index into outputs and into kOutputOptions, so the two must keep the same
// order. A bare option takes its kind's own pattern; --png= with nothing after the = is given but
// empty, and is refused rather than treated as bare.
template <OutputKind kKind>
bool SetOutput(const OptionValue& v, HostOptions* o, std::string*) {
  const int k = static_cast<int>(kKind);
  if (v.given && (v.text.empty() || !ValidPattern(v.text))) return false;
  o->outputs[k] = v.given ? v.text : std::string(kOutputOptions[k].bare_pattern);
  return true;
}

// A whole number from kMin to kMax into the field.
template <auto kField, uint64_t kMin, uint64_t kMax>
bool SetWhole(const OptionValue& v, HostOptions* o, std::string*) {
  // Parsed into a local first, so a refused number never reaches the field. The cast is lossless
  // only while kMax fits the field's type, which each row has to see to.
  uint64_t n = 0;
  if (!ParseWhole(v.text, kMin, kMax, &n)) return false;
  using Field = std::remove_reference_t<decltype(o->*kField)>;
  o->*kField = static_cast<Field>(n);
  return true;
}

// The number of the word matched, as the field's type.
template <auto kField>
bool SetWord(const OptionValue& v, HostOptions* o, std::string*) {
  using Field = std::remove_reference_t<decltype(o->*kField)>;
  // The caller has already refused texts that are no word of the row, so the number comes from the
  // row's own list. That list must hold numbers meant for this field.
  o->*kField = static_cast<Field>(v.word);
  return true;
}

// The field is written in place and so must be a uint64_t of milliseconds. A length over the limit
// may be left in it when this returns false.
template <auto kField>
bool SetDuration(const OptionValue& v, HostOptions* o, std::string*) {
  return ParseDuration(v.text, &(o->*kField));
}

// Thousandths of a second are milliseconds, so the result goes in unchanged: 2.5 gives 2500. The
// limit is on the whole part, so 3600.999 still passes.
bool SetGifHold(const OptionValue& v, HostOptions* o, std::string*) {
  return ParseThousandths(v.text, 3600, &o->gif_hold_ms);
}

// A bare --info matched no word and its word number is just the default 0, so given is tested
// before the number is used.
bool SetInfo(const OptionValue& v, HostOptions* o, std::string*) {
  o->info = v.given ? static_cast<InfoFormat>(v.word) : InfoFormat::kText;
  return true;
}

// The words auto and none stand beside a free number, so they are matched here and not through the
// row's word list. 0 means no pacing; the lower limit of 300 keeps a typed number from meaning
// that.
bool SetBaud(const OptionValue& v, HostOptions* o, std::string*) {
  uint64_t n = 0;
  if (v.text == "auto") {
    o->baud = kBaudAuto;
  } else if (v.text == "none") {
    o->baud = 0;
  } else if (ParseWhole(v.text, 300, 115200, &n)) {
    o->baud = static_cast<unsigned>(n);
  } else {
    return false;
  }
  return true;
}

// The parser's own reason goes out through why, and the caller puts it in the message instead of
// quoting the value.
bool SetKeys(const OptionValue& v, HostOptions* o, std::string* why) {
  return ParseKeyScript(v.text, &o->keys, why);
}

bool SetFont(const OptionValue& v, HostOptions* o, std::string*) {
  if (v.text.empty()) return false;
  o->font_path = v.text;
  return true;
}

bool SetTextMode(const OptionValue& v, HostOptions* o, std::string* why) {
  return ParseTextModeRequest(v.text, &o->text_mode, why);
}

// 0 stands for auto in the field, so typed numbers start at 1. Only the range is tested here, not
// whether the page is one that --help lists.
bool SetCodepage(const OptionValue& v, HostOptions* o, std::string*) {
  uint64_t n = 0;
  if (v.text == "auto") {
    o->codepage = 0;
    return true;
  }
  if (!ParseWhole(v.text, 1, 65535, &n)) return false;
  o->codepage = static_cast<int>(n);
  return true;
}

// An empty name is refused because an empty gallery field means that no gallery was asked for.
bool SetGallery(const OptionValue& v, HostOptions* o, std::string*) {
  if (v.text.empty()) return false;
  o->gallery = v.text;
  return true;
}

// The assignment's own value, true, is the result: a switch cannot be refused.
bool SetHelp(const OptionValue&, HostOptions* o, std::string*) {
  return o->help = true;
}
bool SetVersion(const OptionValue&, HostOptions* o, std::string*) {
  return o->version = true;
}

// Each list below pairs a word with the number that SetWord or SetInfo casts back to the field's
// type. Taking the numbers from the enums keeps the pairs right when an enum is reordered.
constexpr OptionWord kDisplays[] = {{"auto", static_cast<int>(DisplayKind::kAuto)},
                                    {"window", static_cast<int>(DisplayKind::kWindow)},
                                    {"terminal", static_cast<int>(DisplayKind::kTerminal)},
                                    {"none", static_cast<int>(DisplayKind::kNone)}};
constexpr OptionWord kAdapters[] = {{"vga", static_cast<int>(Adapter::kVga)},
                                    {"ega", static_cast<int>(Adapter::kEga)},
                                    {"none", static_cast<int>(Adapter::kNone)}};
// Plain numbers here, as the field is a switch: auto turns live sound on, off turns it off.
constexpr OptionWord kAudio[] = {{"auto", 1}, {"off", 0}};
constexpr OptionWord kMusicEnds[] = {{"finish", 1}, {"stop", 0}};
constexpr OptionWord kNewlines[] = {{"auto", static_cast<int>(NewlineChoice::kAuto)},
                                    {"dos", static_cast<int>(NewlineChoice::kDos)},
                                    {"unix", static_cast<int>(NewlineChoice::kUnix)}};
constexpr OptionWord kChoices3[] = {{"auto", static_cast<int>(Choice3::kAuto)},
                                    {"on", static_cast<int>(Choice3::kOn)},
                                    {"off", static_cast<int>(Choice3::kOff)}};
// 0 is no width but the mark for auto; the others are the dots themselves.
constexpr OptionWord kCellWidths[] = {{"auto", 0}, {"9", 9}, {"8", 8}};
constexpr OptionWord kAspects[] = {{"auto", static_cast<int>(AspectChoice::kAuto)},
                                   {"4:3", static_cast<int>(AspectChoice::kLegacy)},
                                   {"square", static_cast<int>(AspectChoice::kSquare)}};
constexpr OptionWord kTerminalPixels[] = {{"auto", static_cast<int>(TerminalPixels::kAuto)},
                                          {"sixel", static_cast<int>(TerminalPixels::kSixel)},
                                          {"kitty", static_cast<int>(TerminalPixels::kKitty)},
                                          {"iterm", static_cast<int>(TerminalPixels::kIterm)},
                                          {"off", static_cast<int>(TerminalPixels::kOff)}};
constexpr OptionWord kCanvases[] = {{"screen", static_cast<int>(CanvasKind::kScreen)},
                                    {"full", static_cast<int>(CanvasKind::kFull)}};
constexpr OptionWord kInfoFormats[] = {{"text", static_cast<int>(InfoFormat::kText)},
                                       {"json", static_cast<int>(InfoFormat::kJson)}};

using S = OptionSection;
using H = HostOptions;

// In --help's order.
constexpr OptionRow kOptionRows[] = {
    {"display", Takes::kValue, "", kDisplays, "where to show the screen (default auto)", S::kRun,
     false, SetWord<&H::display>},
    {"adapter", Takes::kValue, "", kAdapters, "graphics adapter found by detection (default vga)",
     S::kRun, true, SetWord<&H::adapter>},
    {"audio", Takes::kValue, "", kAudio, "live sound on the audio device (default auto)", S::kRun,
     true, SetWord<&H::audio>},
    {"baud",
     Takes::kValue,
     "auto|none|N",
     {},
     "feed the file at N bits per second (300 to 115200);\n"
     "auto (default): ANSiMations by SAUCE at 14400, the\nrest at once",
     S::kRun,
     true,
     SetBaud},
    {"keys",
     Takes::kValue,
     "KEY@TICK,...",
     {},
     "keys typed at given ticks (esc, enter, space, break, c, #N)",
     S::kRun,
     true,
     SetKeys},
    {"jobs",
     Takes::kValue,
     "N",
     {},
     "headless, N files side by side (default: one a core)",
     S::kRun,
     false,
     SetWhole<&H::jobs, 1, 256>},
    {"timeout",
     Takes::kValue,
     "DURATION",
     {},
     "a file's run fails after this much virtual time\n(90, 1.5m, 2h; default: none)",
     S::kRun,
     false,
     SetDuration<&H::timeout_ms>},
    {"max-length",
     Takes::kValue,
     "DURATION",
     {},
     "a run with --wav, --gif or --trace ends after this much\n"
     "virtual time (default 1h; 0: no end)",
     S::kRun,
     false,
     SetDuration<&H::max_length_ms>},
    {"music-end", Takes::kValue, "", kMusicEnds,
     "at the end of the file the music plays on to its end\n(default), or stops there as on DOS",
     S::kRun, true, SetWord<&H::finish_music>},
    {"newline", Takes::kValue, "", kNewlines,
     "a line feed with no carriage return before it: the\n"
     "PC's rule (dos) or a new line (unix); auto (default)\n"
     "takes unix for files with line feeds and no CR",
     S::kRun, true, SetWord<&H::newline>},
    {"ice", Takes::kValue, "", kChoices3, "the blink bit as bright backgrounds (iCE colours)",
     S::kLook, true, SetWord<&H::ice>},
    {"cell-width", Takes::kValue, "", kCellWidths,
     "dots per text cell; auto: SAUCE's letter spacing, else\n"
     "9 in the window (a VGA's modes of up to 80 columns)\n"
     "and 8 in pictures",
     S::kLook, true, SetWord<&H::cell_width>},
    {"text-mode",
     Takes::kValue,
     "MODE",
     {},
     "the PC's text mode, COLSxROWS[:HEIGHT]: 80x25, 80x43,\n"
     "80x50, 80x28, 80x30, 40x25, 132x25, 132x43, 132x50 as\n"
     "the adapter had them, or any 40-255 x 25-255 in cells\n"
     "of 8, 14 or 16 lines; auto: SAUCE's font and width,\n"
     "else the adapter's 80x25",
     S::kLook,
     true,
     SetTextMode},
    {"codepage",
     Takes::kValue,
     "auto|N",
     {},
     "the glyphs' code page (437, 737, 850, 857, 865, 866);\n"
     "auto: SAUCE's font name, else 437",
     S::kLook,
     true,
     SetCodepage},
    {"aspect", Takes::kValue, "", kAspects,
     "the window at the PC's 4:3, or square pixels; auto:\n"
     "4:3 unless SAUCE asks for square; pictures stay square\n"
     "unless 4:3 is given",
     S::kLook, true, SetWord<&H::aspect>},
    {"terminal-pixels", Takes::kValue, "", kTerminalPixels,
     "pictures in the terminal:\n"
     "the exact picture in sixel, kitty or iTerm2's image\n"
     "protocol where the terminal takes one (auto, the\n"
     "default, asks it), else text",
     S::kLook, false, SetWord<&H::terminal_pixels>},
    {"png",
     Takes::kOptionalValue,
     "PATH",
     {},
     "the final display as an indexed PNG (%n.png)",
     S::kOutputs,
     false,
     SetOutput<OutputKind::kPng>},
    {"canvas", Takes::kValue, "", kCanvases,
     "--png of the screen, or of the whole scrolled drawing", S::kOutputs, true,
     SetWord<&H::canvas>},
    {"png-level",
     Takes::kValue,
     "1..9",
     {},
     "PNG compression: 1 fastest, 9 smallest (default 6)",
     S::kOutputs,
     false,
     SetWhole<&H::png_level, kPngLevelMin, kPngLevelMax>},
    {"dump",
     Takes::kOptionalValue,
     "PATH",
     {},
     "the final text screen as text (%n.dump.txt)",
     S::kOutputs,
     false,
     SetOutput<OutputKind::kDump>},
    {"wav",
     Takes::kOptionalValue,
     "PATH",
     {},
     "the speaker's sound over the run, 48 kHz mono (%n.wav)",
     S::kOutputs,
     false,
     SetOutput<OutputKind::kWav>},
    {"trace",
     Takes::kOptionalValue,
     "PATH",
     {},
     "every change of the speaker's sound (%n.trace.txt)",
     S::kOutputs,
     false,
     SetOutput<OutputKind::kTrace>},
    {"gif",
     Takes::kOptionalValue,
     "PATH",
     {},
     "the run as an animated GIF, in virtual time (%n.gif)",
     S::kOutputs,
     false,
     SetOutput<OutputKind::kGif>},
    {"gif-hold",
     Takes::kValue,
     "SECONDS",
     {},
     "hold the final screen this much longer in the GIF",
     S::kOutputs,
     false,
     SetGifHold},
    {"scale",
     Takes::kValue,
     "1..8",
     {},
     "pictures (PNG, GIF) multiplied, nearest neighbour",
     S::kOutputs,
     true,
     SetWhole<&H::scale, 1, 8>},
    {"thumbnail",
     Takes::kValue,
     "WIDTH",
     {},
     "also a picture WIDTH pixels wide beside the --png one\n(box filter; %n.thumb.png for "
     "%n.png); with --gallery,\nits thumbnails' width (default 160)",
     S::kOutputs,
     false,
     SetWhole<&H::thumbnail_width, 16, 4096>},
    {"gallery",
     Takes::kValue,
     "DIR",
     {},
     "a static web site of the FILEs in DIR: an index of\n"
     "thumbnails and SAUCE, a page a piece with its whole\n"
     "picture and the live player; a second run redraws\n"
     "only what changed",
     S::kOther,
     false,
     SetGallery},
    {"font",
     Takes::kValue,
     "PATH",
     {},
     "font for pictures and the window (PSF1, PSF2, or raw\n"
     "256 glyphs of 8, 14 or 16 bytes) as high as the text\n"
     "mode's cells; unused (and accepted) by runs that draw no\n"
     "text",
     S::kOther,
     false,
     SetFont},
    {"info", Takes::kOptionalValue, "", kInfoFormats,
     "print what each art file's SAUCE record says and how\nansiscope will draw it (packs and "
     "folders file by\nfile); nothing runs",
     S::kOther, false, SetInfo},
    {"help", Takes::kNothing, "", {}, "this text", S::kOther, false, SetHelp},
    {"version", Takes::kNothing, "", {}, "the version", S::kOther, false, SetVersion},
};

}  // namespace

// The span views a table with static storage, so it and pointers to its rows stay valid for the
// whole run.
std::span<const OptionRow> OptionTable() {
  return kOptionRows;
}

// A linear search for the exact name, without the leading dashes and without abbreviations. An
// empty name, as from --=x, matches no row and gives null.
const OptionRow* FindOptionRow(std::string_view name) {
  for (const OptionRow& row : kOptionRows) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

}  // namespace ansiscope

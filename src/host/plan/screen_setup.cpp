/*
 * Settles the text mode first and the glyphs second, because whether a code page has a font
 * depends on the mode's character height. DecideScreen parses the SAUCE font name once through
 * SauceFontOf, then takes the mode from the option or from AutoMode. The font choice starts at
 * code page 437 and changes only when a font of the right height exists. What decided each part is
 * recorded beside it, and a page or font that cannot be had becomes a note, not a failure.
 */
#include "host/plan/screen_setup.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "host/sources/code_page_fonts.h"

namespace ansiscope {

namespace {

// Rows times cell height gives the scan lines: 25 x 16 and 50 x 8 are both 400, 25 x 14 is 350 and
// 43 x 8 is 344.
struct Family {
  const char* name;
  int rows;
  int char_height;
};

// Longest first: IBM VGA50 before IBM VGA.
constexpr Family kFamilies[] = {
    {"IBM VGA50", 50, 8},
    {"IBM EGA43", 43, 8},
    {"IBM VGA", 25, 16},
    {"IBM EGA", 25, 14},
};

// The SAUCE file types whose TInfo1 is the width in characters.
bool CharacterWidthType(const SauceRecord& sauce) {
  // The file type numbers below have these meanings only under data type 1, so it is tested first.
  if (sauce.data_type != 1) return false;
  switch (sauce.file_type) {
    case 0:  // ASCII
    case 1:  // ANSi
    case 2:  // ANSiMation
    case 4:  // PCBoard
    case 5:  // Avatar
    case 8:  // TundraDraw
      return true;
    default:
      return false;
  }
}

// The card a family of fonts needs: the 16-line fonts and 50 rows a VGA, the others an
// EGA or a VGA.
bool AdapterShows(const SauceFont& font, Adapter adapter) {
  // Past these two tests only 25 rows of 14 lines and 43 rows of 8 remain showable.
  if (adapter == Adapter::kVga) return true;
  if (adapter == Adapter::kNone) return false;
  return font.char_height != 16 && font.rows != 50;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

// The mode under auto: the adapter's 80x25, the SAUCE font's rows and cells where the
// adapter could show them, and a character file's width over 80.
void AutoMode(const HostOptions& options, const SauceRecord* sauce, const SauceFont& font,
              ScreenChoice* c) {
  // The adapter's mode is the base; SAUCE rows and SAUCE width then override it independently, so
  // a font the adapter cannot show still leaves the width in force.
  c->mode = AdapterTextMode(options.adapter);
  std::vector<std::string> reasons;
  if (font.known && AdapterShows(font, options.adapter)) {
    c->mode.rows = font.rows;
    c->mode.char_height = font.char_height;
    c->rows_from = "SAUCE";
    reasons.push_back(std::string("SAUCE font ") + font.family);
  } else if (font.known) {
    reasons.push_back(std::string("SAUCE font ") + font.family + " needs " +
                      (font.char_height == 16 || font.rows == 50 ? "a VGA" : "an EGA or a VGA"));
  }
  // A width of 80 or less, 0 included, leaves the columns alone. A larger one is capped at
  // kMaxColumns, while the reason quotes the record's own number.
  if (sauce && CharacterWidthType(*sauce) && sauce->tinfo[0] > kDefaultColumns) {
    c->mode.columns = std::min<int>(sauce->tinfo[0], kMaxColumns);
    c->columns_from = "SAUCE";
    reasons.push_back("SAUCE width " + std::to_string(sauce->tinfo[0]));
  }
  c->mode_why = reasons.empty() ? "the adapter's 80x25" : Joined(reasons);
}

}  // namespace

// "IBM VGA50 866" gives 50 rows, 8 lines and code page 866. A name outside the table comes back
// with known false and a height of 0.
SauceFont SauceFontOf(const std::string& font_name) {
  SauceFont out;
  for (const Family& family : kFamilies) {
    const std::string prefix = family.name;
    if (font_name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = font_name.substr(prefix.size());
    if (!rest.empty() && rest[0] != ' ') continue;  // IBM VGA25G is no IBM VGA
    out.known = true;
    out.rows = family.rows;
    out.char_height = family.char_height;
    out.family = family.name;
    // A name ending in just the blank has no page, and codepage stays 0.
    if (rest.size() > 1) {
      const std::string page = rest.substr(1);
      // Five digits at most keep std::stoi within an int; a longer number is treated like a page
      // by name.
      const bool digits = page.size() <= 5 && std::all_of(page.begin(), page.end(), [](char ch) {
                            return std::isdigit(static_cast<unsigned char>(ch)) != 0;
                          });
      out.codepage = digits ? std::stoi(page) : -1;  // -1: a page by name (MIK, KAM, ...)
    }
    return out;
  }
  return out;
}

// Heights other than 16 and 14 are taken as 8, where the rows tell the two fonts apart.
std::string DefaultFontName(const TextMode& mode) {
  if (mode.char_height == 16) return "IBM VGA";
  if (mode.char_height == 14) return "IBM EGA";
  return mode.rows == 43 ? "IBM EGA43" : "IBM VGA50";
}

ScreenChoice DecideScreen(const HostOptions& options, const SauceRecord* sauce) {
  ScreenChoice c;
  const SauceFont font = sauce ? SauceFontOf(sauce->font_name) : SauceFont{};
  std::string ignored;
  // A text mode that does not resolve falls through to AutoMode, which assigns the mode afresh;
  // the error text is dropped.
  if (!options.text_mode.automatic &&
      ResolveTextMode(options.text_mode, options.adapter, &c.mode, &ignored)) {
    c.mode_why = "--text-mode";
    c.columns_from = c.rows_from = "option";
  } else {
    AutoMode(options, sauce, font, &c);
  }
  c.font = FontChoice{c.mode.char_height, 437};
  const std::string sauce_name = sauce ? SauceText(sauce->font_name) : std::string();
  // A font file ends the decision before any note, so neither --codepage nor the SAUCE font is
  // looked at.
  if (!options.font_path.empty()) {
    c.font_why = "--font";
    c.font_from = "option";
    return c;
  }
  const std::string shown_with = "shown with " + DefaultFontName(c.mode);
  // Once a code page is given, the SAUCE page is not tried, even if the given one has no font of
  // this height: 437 stays and the note says so.
  if (options.codepage != 0) {
    if (CodePageHasFont(options.codepage, c.mode.char_height)) {
      c.font.codepage = options.codepage;
      c.font_why = "--codepage";
      c.font_from = "option";
    } else {
      c.note = "code page " + std::to_string(options.codepage) + " has no font of " +
               std::to_string(c.mode.char_height) + " lines (there are " + CodePagesWithFonts() +
               "): " + shown_with;
    }
    return c;
  }
  if (font.known && font.codepage != 0) {
    // A page by name is -1 and fails the first test, so "IBM VGA MIK" ends in the note. The height
    // is the chosen mode's, not the SAUCE font's, as --text-mode may have overruled it.
    if (font.codepage > 0 && CodePageHasFont(font.codepage, c.mode.char_height)) {
      c.font.codepage = font.codepage;
      c.font_why = "SAUCE font " + sauce_name;
      c.font_from = "SAUCE";
    } else {
      c.note = "font " + sauce_name + " is not available: " + shown_with;
    }
  } else if (!font.known && !sauce_name.empty()) {
    c.note = "font " + sauce_name + " is not available: " + shown_with;
  }
  return c;
}

}  // namespace ansiscope

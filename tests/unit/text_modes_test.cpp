// The PC's text modes as the host offers them: --text-mode's value, the presets each
// adapter could show, the screen a SAUCE record asks for (font names, a character file's
// width, code pages) and what an explicit option changes of it.
#include "host/options/text_modes.h"

#include <gtest/gtest.h>

#include "host/plan/screen_setup.h"

namespace ansiscope::testing {
namespace {

// Each row is parsed once. An accepted text must give exactly the wanted request, and a refused
// one only has to mention the broken rule. A size without a height leaves the height 0: 80x50
// gives 80, 50 and 0, while 160x25:16 gives 16.
TEST(TextModeOption, ParsesColumnsRowsAndHeight) {
  struct Case {
    const char* text;
    bool ok;
    // Compared only when ok is true; refused rows leave it empty.
    TextModeRequest want;
    const char* why;  // a part of the refusal
  } cases[] = {
      {"auto", true, {}, ""},
      {"80x50", true, {false, 80, 50, 0}, ""},
      {"40x25", true, {false, 40, 25, 0}, ""},
      {"160x25:16", true, {false, 160, 25, 16}, ""},
      {"255x255:8", true, {false, 255, 255, 8}, ""},
      {"132x43:14", true, {false, 132, 43, 14}, ""},
      {"39x25", false, {}, "columns are 40 to 255"},
      {"256x25", false, {}, "columns are 40 to 255"},
      {"80x24", false, {}, "rows are 25 to 255"},
      {"80x256", false, {}, "rows are 25 to 255"},
      {"80x25:12", false, {}, "height is 8, 14 or 16"},
      {"80x25:", false, {}, "COLSxROWS"},
      {"80x", false, {}, "COLSxROWS"},
      {"x25", false, {}, "COLSxROWS"},
      {"80*25", false, {}, "COLSxROWS"},
      {"80x25x2", false, {}, "COLSxROWS"},
      {"", false, {}, "COLSxROWS"},
  };
  for (const Case& c : cases) {
    // Fresh for each row, so nothing parsed from an earlier text can satisfy a later one. Its
    // default state is also what "auto" has to produce.
    TextModeRequest got;
    std::string why;
    EXPECT_EQ(ParseTextModeRequest(c.text, &got, &why), c.ok) << c.text << ": " << why;
    if (c.ok) {
      EXPECT_EQ(got, c.want) << c.text;
    } else {
      // A substring search lets the sentence around the rule change, but the limits quoted in the
      // table must stay in the message.
      EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
  }
}

// What each adapter could show: its own 80x25, the 8-line modes of an EGA and a VGA, the
// VGA's 50 rows and VESA's 132 columns; any other size is a screen no card had, and
// without an EGA or VGA the program reads 25 rows.
TEST(TextModeOption, PresetsByAdapter) {
  // The reason doubles as the expected outcome: a null why means the adapter shows the mode, any
  // other value means it refuses.
  struct Case {
    const char* text;
    Adapter adapter;
    TextMode want;    // when shown
    const char* why;  // when refused
  } cases[] = {
      {"80x25", Adapter::kVga, {80, 25, 16, false}, nullptr},
      {"80x25", Adapter::kEga, {80, 25, 14, false}, nullptr},
      {"80x25", Adapter::kNone, {80, 25, 8, false}, nullptr},
      {"auto", Adapter::kEga, {80, 25, 14, false}, nullptr},
      {"40x25", Adapter::kVga, {40, 25, 16, true}, nullptr},
      {"40x25", Adapter::kNone, {40, 25, 8, true}, nullptr},
      {"80x43", Adapter::kVga, {80, 43, 8, false}, nullptr},
      {"80x43", Adapter::kEga, {80, 43, 8, false}, nullptr},
      {"80x43", Adapter::kNone, {}, "80x43 needs an EGA or a VGA"},
      {"80x50", Adapter::kVga, {80, 50, 8, false}, nullptr},
      {"80x50", Adapter::kEga, {}, "80x50 needs a VGA; the adapter is an EGA"},
      {"80x28", Adapter::kVga, {80, 28, 14, false}, nullptr},
      {"80x30", Adapter::kVga, {80, 30, 16, false}, nullptr},
      {"132x25", Adapter::kVga, {132, 25, 16, false}, nullptr},
      {"132x43", Adapter::kVga, {132, 43, 8, false}, nullptr},
      {"132x50", Adapter::kVga, {132, 50, 8, false}, nullptr},
      {"132x50", Adapter::kEga, {}, "VESA"},
      {"132x25", Adapter::kNone, {}, "VESA"},
      {"80x50:16", Adapter::kEga, {80, 50, 16, false}, nullptr},  // a screen no card had
      {"160x25", Adapter::kEga, {160, 25, 14, false}, nullptr},
      {"160x25", Adapter::kNone, {160, 25, 8, false}, nullptr},
      {"100x60:14", Adapter::kVga, {100, 60, 14, false}, nullptr},
      {"100x60:14", Adapter::kNone, {}, "reads 25 rows"},
  };
  for (const Case& c : cases) {
    TextModeRequest request;
    std::string why;
    // A text that failed to parse would leave a default request, and the row would then test
    // "auto" instead. The assertion therefore ends the test here.
    ASSERT_TRUE(ParseTextModeRequest(c.text, &request, &why)) << c.text;
    TextMode got;
    // A height of 0 is filled in from the adapter: 80x25 becomes 16 lines on a VGA, 14 on an EGA
    // and 8 with neither. A height in the request can take a size out of the presets: 80x50 is
    // refused on an EGA, yet 80x50:16 is shown there.
    const bool shown = ResolveTextMode(request, c.adapter, &got, &why);
    EXPECT_EQ(shown, c.why == nullptr) << c.text << " " << int(c.adapter) << ": " << why;
    if (shown) {
      EXPECT_EQ(got, c.want) << c.text << " " << int(c.adapter);
    } else if (c.why) {
      // The check on c.why matters when a row that should be shown is refused: its reason is null,
      // and searching for a null string is undefined behaviour.
      EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
      // The reason has to stay on one line because the same words come back inside the --text-mode
      // error checked further down.
      EXPECT_EQ(why.find('\n'), std::string::npos);
    }
  }
}

// The defaults describe an 80-column ANSI file, so most rows name only a font. Data type 5 is
// SAUCE's binary text, which the row about a binary's width uses.
SauceRecord Sauce(const std::string& font, uint16_t width = 80, uint8_t data_type = 1,
                  uint8_t file_type = 1) {
  SauceRecord r;
  r.font_name = font;
  // The first type-dependent field holds the columns of a character file only. The binary row puts
  // 160 here and must still get 80 columns.
  r.tinfo[0] = width;
  r.data_type = data_type;
  r.file_type = file_type;
  return r;
}

// The screen a record asks for, and what the options change of it.
TEST(ScreenSetup, SauceFontsWidthsAndCodePages) {
  // The font name picks rows and cell height, and the record's width picks columns independently:
  // IBM VGA50 with width 160 gives 160x50 in 8 lines. Width 300 is cut to 255 columns, though the
  // reason still quotes 300.
  struct Case {
    const char* what;
    SauceRecord sauce;
    std::vector<std::string> options;  // --text-mode, --codepage, --adapter
    TextMode mode;
    // The page actually shown, after any fallback. 866 is found in 16 lines but not in 8, so IBM
    // VGA50 866 ends at 437 with a note, while IBM VGA50 865 keeps its page.
    int codepage;
    const char* why;   // a part of the mode's reason
    // Filled when a font or code page had to be replaced. A mode the adapter can't show is
    // explained in the mode's reason instead, and the note stays empty.
    const char* note;  // the whole note, "" for none
  } cases[] = {
      {"IBM VGA50", Sauce("IBM VGA50"), {}, {80, 50, 8, false}, 437, "SAUCE font IBM VGA50", ""},
      {"IBM EGA43", Sauce("IBM EGA43"), {}, {80, 43, 8, false}, 437, "IBM EGA43", ""},
      {"IBM EGA", Sauce("IBM EGA"), {}, {80, 25, 14, false}, 437, "IBM EGA", ""},
      {"IBM VGA", Sauce("IBM VGA"), {}, {80, 25, 16, false}, 437, "IBM VGA", ""},
      {"no font", Sauce(""), {}, {80, 25, 16, false}, 437, "the adapter's 80x25", ""},
      {"width 160", Sauce("IBM VGA", 160), {}, {160, 25, 16, false}, 437, "SAUCE width 160", ""},
      {"width 300", Sauce("", 300), {}, {255, 25, 16, false}, 437, "SAUCE width 300", ""},
      {"width 160 in 50 rows",
       Sauce("IBM VGA50", 160),
       {},
       {160, 50, 8, false},
       437,
       "IBM VGA50, SAUCE width 160",
       ""},
      {"a binary's width is not its columns",
       Sauce("", 160, 5, 80),
       {},
       {80, 25, 16, false},
       437,
       "the adapter's 80x25",
       ""},
      {"IBM VGA 866", Sauce("IBM VGA 866"), {}, {80, 25, 16, false}, 866, "IBM VGA", ""},
      {"IBM EGA 850", Sauce("IBM EGA 850"), {}, {80, 25, 14, false}, 850, "IBM EGA", ""},
      {"IBM VGA50 865", Sauce("IBM VGA50 865"), {}, {80, 50, 8, false}, 865, "IBM VGA50", ""},
      {"866 in 8 lines is not there",
       Sauce("IBM VGA50 866"),
       {},
       {80, 50, 8, false},
       437,
       "IBM VGA50",
       "font IBM VGA50 866 is not available: shown with IBM VGA50"},
      {"a code page by name",
       Sauce("IBM VGA MIK"),
       {},
       {80, 25, 16, false},
       437,
       "IBM VGA",
       "font IBM VGA MIK is not available: shown with IBM VGA"},
      {"an Amiga font",
       Sauce("Amiga Topaz 1+"),
       {},
       {80, 25, 16, false},
       437,
       "80x25",
       "font Amiga Topaz 1+ is not available: shown with IBM VGA"},
      {"IBM VGA25G is no IBM VGA",
       Sauce("IBM VGA25G"),
       {},
       {80, 25, 16, false},
       437,
       "80x25",
       "font IBM VGA25G is not available: shown with IBM VGA"},
      {"--text-mode wins",
       Sauce("IBM VGA50 850"),
       {"--text-mode=132x25"},
       {132, 25, 16, false},
       850,
       "--text-mode",
       ""},
      {"--codepage wins",
       Sauce("IBM VGA 866"),
       {"--codepage=850"},
       {80, 25, 16, false},
       850,
       "IBM VGA",
       ""},
      {"--codepage without its height",
       Sauce("Amiga Topaz 1"),
       {"--codepage=866", "--text-mode=80x50"},
       {80, 50, 8, false},
       437,
       "--text-mode",
       "code page 866 has no font of 8 lines (there are 437, 737, 850, 857, 865, 866): shown "
       "with IBM VGA50"},
      {"a VGA font on an EGA",
       Sauce("IBM VGA50"),
       {"--adapter=ega"},
       {80, 25, 14, false},
       437,
       "SAUCE font IBM VGA50 needs a VGA",
       ""},
      {"an EGA font on an EGA",
       Sauce("IBM EGA43"),
       {"--adapter=ega"},
       {80, 43, 8, false},
       437,
       "IBM EGA43",
       ""},
      {"no EGA or VGA: 25 rows of 8 lines",
       Sauce("IBM EGA", 132),
       {"--adapter=none"},
       {132, 25, 8, false},
       437,
       "needs an EGA or a VGA, SAUCE width 132",
       ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"ansiscope"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    words.push_back("file.ans");
    std::vector<char*> argv;
    // Pointers are taken only once words is complete. A later push_back could move the strings and
    // leave argv dangling.
    for (std::string& w : words) argv.push_back(w.data());
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), &options, &error))
        << c.what << ": " << error;
    const ScreenChoice got = DecideScreen(options, &c.sauce);
    EXPECT_EQ(got.mode, c.mode) << c.what;
    EXPECT_EQ(got.font.codepage, c.codepage) << c.what;
    // The font must fit the cells of the mode finally chosen, also after a fallback to another
    // mode or code page.
    EXPECT_EQ(got.font.height, c.mode.char_height) << c.what;
    EXPECT_NE(got.mode_why.find(c.why), std::string::npos) << c.what << ": " << got.mode_why;
    // Compared whole, so a row with "" also fails on an unexpected note.
    EXPECT_EQ(got.note, c.note) << c.what;
  }
}

// A SAUCE font the adapter can't show falls back to another mode, but the same wish given as an
// option is an error. The adapter comes before the mode in one row and after it in another, so the
// two can be checked against each other only after all options are read.
TEST(ScreenSetup, ExplicitModeTheAdapterCannotShowIsRefused) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  } cases[] = {
      {{"--adapter=ega", "--text-mode=80x50"},
       "invalid value for --text-mode: the text mode 80x50 needs a VGA; the adapter is an EGA "
       "(--adapter)"},
      {{"--text-mode=80x43", "--adapter=none"},
       "invalid value for --text-mode: the text mode 80x43 needs an EGA or a VGA; the adapter is "
       "no EGA or VGA (--adapter)"},
      {{"--text-mode=80x24"}, "invalid value for --text-mode: the rows are 25 to 255, not 24"},
      {{"--codepage=0"}, "invalid value '0' for --codepage"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"ansiscope"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    // The file name completes the command line, leaving the option under test as the thing to
    // refuse.
    words.push_back("file.ans");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    HostOptions options;
    std::string error;
    EXPECT_FALSE(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), &options, &error));
    // The full text is compared, including the option's name and the rejected value.
    EXPECT_EQ(error, c.error);
  }
}

// The two directions of the naming: from a mode to the font name used in the notes, and from a
// record's name to rows, height and code page.
TEST(ScreenSetup, FontNamesOfTheModes) {
  EXPECT_EQ(DefaultFontName({80, 25, 16, false}), "IBM VGA");
  // Same 80x25 as the line before; the cell height alone separates the EGA name from the VGA one.
  EXPECT_EQ(DefaultFontName({80, 25, 14, false}), "IBM EGA");
  EXPECT_EQ(DefaultFontName({80, 43, 8, false}), "IBM EGA43");
  EXPECT_EQ(DefaultFontName({80, 50, 8, false}), "IBM VGA50");
  // A trailing number is split off as the code page, and the rest must be a known name: IBM EGA43
  // gives 43 rows of 8 lines, 850 the page.
  const SauceFont f = SauceFontOf("IBM EGA43 850");
  EXPECT_TRUE(f.known);
  EXPECT_EQ(f.rows, 43);
  EXPECT_EQ(f.char_height, 8);
  EXPECT_EQ(f.codepage, 850);
  // Starting with a known name isn't enough, or IBM VGA25G would pass as IBM VGA.
  EXPECT_FALSE(SauceFontOf("IBM VGA25G").known);
  // Names are matched with their case.
  EXPECT_FALSE(SauceFontOf("ibm vga").known);
}

}  // namespace
}  // namespace ansiscope::testing

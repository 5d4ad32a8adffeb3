// The window's picture rules without a window: the 9-dot text cells, the blink and cursor
// phases, the 4:3 and square placements, the scrolled-back view, and the keys as the BIOS
// buffer gets them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/window/window_host.h"
#include "host/window/window_picture.h"

#ifdef ANSISCOPE_HAVE_SDL2
#include <SDL.h>
#endif

namespace ansiscope::testing {
namespace {

constexpr int kWidth9 = kDefaultColumns * kVgaCellWidth;

// A font whose glyph n has the low bit set on every line (the eighth column lit) and
// the high bit on line 0 only.
Font EdgeFont() {
  Font font;
  for (auto& glyph : font.glyphs) {
    for (int y = 0; y < kGlyphHeight; ++y) glyph[y] = 0x01 | (y == 0 ? 0x80 : 0);
  }
  return font;
}

ScreenSnapshot BlankScreen() {
  ScreenSnapshot s;
  s.column = 80;
  s.row = 25;
  return s;
}

uint8_t Pixel(const std::vector<uint8_t>& frame, int x, int y) {
  return frame[static_cast<size_t>(y) * kWidth9 + x];
}

TEST(WindowPicture, NinthColumnRepeatsTheEighthOnlyForLineGraphics) {
  Font font = EdgeFont();
  struct Case {
    uint8_t ch;
    bool repeats;
  } cases[] = {{'A', false}, {0xBF, false}, {0xC0, true}, {0xC4, true},
               {0xDF, true}, {0xE0, false}, {0xB3, false}};
  for (const Case& c : cases) {
    ScreenSnapshot screen = BlankScreen();
    screen.cells[0][0] = {c.ch, 0x1E};  // yellow on blue
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth9) * kDefaultRows * kGlyphHeight);
    RenderTextScreen(font, screen, CellLook{kVgaCellWidth, true}, false, frame.data());
    EXPECT_EQ(Pixel(frame, 0, 0), 0x0E) << int(c.ch);
    EXPECT_EQ(Pixel(frame, 1, 0), 0x01) << int(c.ch);
    EXPECT_EQ(Pixel(frame, 7, 5), 0x0E) << int(c.ch);
    EXPECT_EQ(Pixel(frame, 8, 5), c.repeats ? 0x0E : 0x01) << int(c.ch);
    EXPECT_EQ(Pixel(frame, 9, 5), 0x00) << int(c.ch);  // the next cell: a space in 07h
  }
}

TEST(WindowPicture, BlinkHidesTheForegroundAndTheCursorBlinksOnItsOwn) {
  Font font = EdgeFont();
  ScreenSnapshot screen = BlankScreen();
  screen.cells[2][3] = {'X', 0xCA};  // blinking bright green on red
  screen.column = 4;                 // the cursor on that cell
  screen.row = 3;
  const int x0 = 3 * kVgaCellWidth, y0 = 2 * kGlyphHeight;
  for (bool blink_on : {true, false}) {
    for (bool cursor_on : {true, false}) {
      std::vector<uint8_t> frame(static_cast<size_t>(kWidth9) * kDefaultRows * kGlyphHeight);
      RenderTextScreen(font, screen, CellLook{kVgaCellWidth, blink_on}, cursor_on, frame.data());
      SCOPED_TRACE(::testing::Message() << "blink " << blink_on << " cursor " << cursor_on);
      EXPECT_EQ(Pixel(frame, x0, y0), blink_on ? 0x0A : 0x04);  // glyph pixel
      EXPECT_EQ(Pixel(frame, x0 + 3, y0 + 1), 0x04);            // background
      EXPECT_EQ(Pixel(frame, x0 + 3, y0 + 12), 0x04);           // above the cursor
      EXPECT_EQ(Pixel(frame, x0 + 3, y0 + 13), cursor_on ? 0x0A : 0x04);
      EXPECT_EQ(Pixel(frame, x0 + 8, y0 + 14), cursor_on ? 0x0A : 0x04);  // all 9 dots
      EXPECT_EQ(Pixel(frame, x0 + 3, y0 + 15), 0x04);
    }
  }
  // The phases at 70 frames a second: characters 16 frames on, 16 off; the cursor 8 and 8.
  EXPECT_TRUE(BlinkVisible(0));
  EXPECT_TRUE(BlinkVisible(15));
  EXPECT_FALSE(BlinkVisible(16));
  EXPECT_TRUE(BlinkVisible(32));
  EXPECT_TRUE(CursorVisible(7));
  EXPECT_FALSE(CursorVisible(8));
  EXPECT_TRUE(CursorVisible(16));
}

TEST(WindowPicture, EightDotCellsMatchTheHeadlessPicture) {
  Font font = EdgeFont();
  ScreenSnapshot screen = BlankScreen();
  screen.cells[0][1] = {0xC4, 0x2F};
  std::vector<uint8_t> frame(static_cast<size_t>(kDefaultColumns) * 8 * kDefaultRows *
                             kGlyphHeight);
  RenderTextScreen(font, screen, CellLook{8, true}, false, frame.data());
  EXPECT_EQ(frame[8], 0x0F);         // cell 2 starts at x 8
  EXPECT_EQ(frame[15], 0x0F);        // its eighth column
  EXPECT_EQ(frame[640 + 16], 0x00);  // cell 3's background, on its second line
}

TEST(WindowPicture, FitKeepsFourByThreeAndPrefersWholeMultiples) {
  struct Case {
    int src_w, src_h, out_w, out_h;
    PictureRect want;
  } cases[] = {
      // Text at 720x540: no whole multiple is 4:3, so the exact 4:3 rectangle.
      {720, 400, 720, 540, {0, 0, 720, 540}},
      // A wider window: centred with bars at the sides.
      {720, 400, 1000, 540, {140, 0, 720, 540}},
      // VGA graphics: 1x fits and fills enough of the window, sharp.
      {640, 480, 720, 540, {40, 30, 640, 480}},
      {640, 480, 1280, 960, {0, 0, 1280, 960}},
      {640, 480, 1400, 1000, {60, 20, 1280, 960}},
      // Too small for a whole multiple: scaled down, still 4:3.
      {640, 480, 400, 400, {0, 50, 400, 300}},
      // Text at 3x4 is within 2% of 4:3.
      {720, 400, 2160, 1600, {0, 0, 2160, 1600}},
      // EGA at 3x4 would be 3% wider than 4:3: scaled exactly instead.
      {640, 350, 1920, 1440, {0, 0, 1920, 1440}},
  };
  for (const Case& c : cases) {
    PictureRect got = FitPicture(c.src_w, c.src_h, c.out_w, c.out_h);
    EXPECT_EQ(got, c.want) << c.src_w << "x" << c.src_h << " in " << c.out_w << "x" << c.out_h
                           << ": got " << got.x << "," << got.y << " " << got.w << "x" << got.h;
  }
}

// Square pixels: the largest whole multiple of the source that fits, centred; scaled
// down in its own shape when even one does not.
TEST(WindowPicture, SquarePixelsTakeWholeMultiplesOfTheSource) {
  struct Case {
    int src_w, src_h, out_w, out_h;
    PictureRect want;
  } cases[] = {
      {720, 400, 720, 400, {0, 0, 720, 400}},      {720, 400, 720, 540, {0, 70, 720, 400}},
      {640, 400, 1500, 900, {110, 50, 1280, 800}}, {640, 480, 1400, 1000, {60, 20, 1280, 960}},
      {640, 350, 1920, 1080, {0, 15, 1920, 1050}}, {720, 400, 360, 400, {0, 100, 360, 200}},
      {720, 400, 1000, 200, {320, 0, 360, 200}},
  };
  for (const Case& c : cases) {
    PictureRect got = FitPicture(c.src_w, c.src_h, c.out_w, c.out_h, true);
    EXPECT_EQ(got, c.want) << c.src_w << "x" << c.src_h << " in " << c.out_w << "x" << c.out_h
                           << ": got " << got.x << "," << got.y << " " << got.w << "x" << got.h;
  }
}

// The view over the scrolled rows stays between the oldest row kept and the live screen,
// and says where it stands in the drawing's own row numbers.
TEST(WindowScrollView, MovesWithinTheRowsKept) {
  ScrollView view;
  ScrollViewMove(view, 25, 75, 75);
  EXPECT_EQ(view.back, 25u);
  EXPECT_EQ(ScrollViewRows(view, 75), "rows 51-75 of 100");
  ScrollViewMove(view, 1000, 75, 75);  // no further than the first row
  EXPECT_EQ(view.back, 75u);
  EXPECT_EQ(ScrollViewRows(view, 75), "rows 1-25 of 100");
  ScrollViewMove(view, -3, 75, 75);
  EXPECT_EQ(ScrollViewRows(view, 75), "rows 4-28 of 100");
  ScrollViewMove(view, -1000, 75, 75);  // no further than the live screen
  EXPECT_EQ(view.back, 0u);
  EXPECT_EQ(ScrollViewRows(view, 75), "rows 76-100 of 100");
  // Of 300 rows scrolled off, the oldest 100 were dropped beyond the bound.
  ScrollViewMove(view, INT64_MAX, 200, 300);
  EXPECT_EQ(ScrollViewRows(view, 300), "rows 101-125 of 325");
  // While more rows scroll off, the view stays on its rows: 101-125, then the oldest kept.
  ScrollViewKeep(view, 310, 100);
  EXPECT_EQ(ScrollViewRows(view, 310), "rows 101-125 of 335");
  ScrollViewKeep(view, 500, 290);
  EXPECT_EQ(ScrollViewRows(view, 500), "rows 291-315 of 525");
  view = ScrollView{};
  ScrollViewKeep(view, 600, 0);
  EXPECT_EQ(view.back, 0u) << "the live screen stays live";
}

// An art file's picture takes the window's width (a whole multiple when it can, scaled
// down when it is wider than the window) and shows as many rows as the height then holds.
TEST(WindowArtView, RowsThatFitAndTheTopWithinThePicture) {
  struct Case {
    const char* name;
    int picture_w, line_height, rows, out_w, out_h, fit;
  };
  const Case cases[] = {
      {"80 columns of 8 dots in 720x540: 1x, 33 rows", 640, 16, 60, 720, 540, 33},
      {"the same at 2x in 1440x1080", 640, 16, 60, 1440, 1080, 33},
      {"a short picture: all its rows", 640, 16, 10, 720, 540, 10},
      {"160 columns of 9 dots scaled down to 720: 67 rows", 1440, 16, 1000, 720, 540, 67},
      {"8-line glyphs: twice the rows", 640, 8, 1000, 720, 540, 67},
      {"a window too small for one row: still one", 640, 16, 60, 720, 5, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArtRowsThatFit(c.picture_w, c.line_height, c.rows, c.out_w, c.out_h), c.fit)
        << c.name;
  }
  // 60 rows, 33 in view: the top goes from 0 to 27 and no further either way.
  EXPECT_EQ(ArtTopMove(0, 33, 60, 33), 27);
  EXPECT_EQ(ArtTopMove(27, 1, 60, 33), 27);
  EXPECT_EQ(ArtTopMove(27, -1, 60, 33), 26);
  EXPECT_EQ(ArtTopMove(26, INT64_MIN + 1, 60, 33), 0);
  EXPECT_EQ(ArtTopMove(3, INT64_MAX, 60, 33), 27);
  EXPECT_EQ(ArtTopMove(40, 0, 60, 33), 27);  // the window grew: the view ends at the last row
  EXPECT_EQ(ArtTopMove(5, 3, 10, 33), 0);    // all of it in view: nothing to move
  EXPECT_EQ(ArtViewRows(26, 33, 60), "rows 27-59 of 60");
  EXPECT_EQ(ArtViewRows(27, 33, 60), "rows 28-60 of 60");
}

#ifdef ANSISCOPE_HAVE_SDL2
TEST(WindowKeys, KeysAsTheBiosBufferGetsThem) {
  struct Case {
    SDL_Scancode scan;
    SDL_Keycode key;
    bool ctrl, alt, shift;
    uint16_t word;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false, false, false, 0x011B},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, false, false, false, 0x1C0D},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false, false, false, 0x0E08},
      {SDL_SCANCODE_TAB, SDLK_TAB, false, false, false, 0x0F09},
      {SDL_SCANCODE_UP, SDLK_UP, false, false, false, 0x4800},
      {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, false, false, false, 0x5100},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, false, false, false, 0x5300},
      {SDL_SCANCODE_F1, SDLK_F1, false, false, false, 0x3B00},
      {SDL_SCANCODE_F10, SDLK_F10, false, false, false, 0x4400},
      {SDL_SCANCODE_F1, SDLK_F1, false, false, true, 0x5400},
      {SDL_SCANCODE_F12, SDLK_F12, false, false, false, 0x8600},
      {SDL_SCANCODE_A, SDLK_a, true, false, false, 0x1E01},
      {SDL_SCANCODE_Z, SDLK_z, true, false, false, 0x2C1A},
      {SDL_SCANCODE_X, SDLK_x, false, true, false, 0x2D00},
      {SDL_SCANCODE_1, SDLK_1, false, true, false, 0x7800},
      // Printable keys come as text, not from the key itself.
      {SDL_SCANCODE_A, SDLK_a, false, false, false, 0},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, false, false, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BiosKeyWord(c.scan, c.key, c.ctrl, c.alt, c.shift), c.word)
        << SDL_GetScancodeName(c.scan) << " ctrl " << c.ctrl << " alt " << c.alt;
  }
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_SPACE), 0x39);
  EXPECT_EQ(PcScanCode(SDL_SCANCODE_Q), 0x10);
}
#endif

}  // namespace
}  // namespace ansiscope::testing

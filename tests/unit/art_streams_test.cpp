// The BBS formats (PCBoard, Avatar/0, Tundra) drawn on canvases and written as PNG
// pictures, checked pixel by pixel at the cells that show each code of the fixtures
// (tests/fixtures/formats/generate.py); the detection of every format by content, SAUCE and
// name; the one rule that trims blank rows at the end; and the loaders' answers to broken
// files.
#include <gtest/gtest.h>
#include <spng.h>

#include <string>
#include <vector>

#include "host/sources/font_files.h"
#include "output/art_png.h"
#include "process.h"
#include "render/formats/art_canvas.h"
#include "render/formats/art_text.h"
#include "render/formats/sauce.h"
#include "render/palette.h"

namespace ansiscope::testing {
namespace {

// A decoded picture, with its header kept beside the pixels so that tests can also check size, bit
// depth and colour type. ok turns true only once the whole image has been decoded; until then rgb
// may be empty.
struct RgbPicture {
  bool ok = false;
  spng_ihdr ihdr = {};
  std::vector<uint8_t> rgb;  // 3 bytes a pixel
  // The pixel as 0xRRGGBB, the form Pc and the expected colours use. Pixels lie row after row
  // without padding: in a picture 640 wide, pixel (8, 16) starts at byte 3 * (16 * 640 + 8) =
  // 30744. Nothing is checked against the bounds, so x and y must lie inside the picture.
  uint32_t At(int x, int y) const {
    const size_t i = 3 * (static_cast<size_t>(y) * ihdr.width + static_cast<size_t>(x));
    return uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
  }
};

// Asks libspng for RGB8 whatever the file holds, so indexed and 24-bit pictures are compared in
// the same way; the header still tells which one was written. A failure at any step leaves ok
// false. The decoder reads from data without copying it, so its context is freed before returning.
RgbPicture DecodeRgb(const std::string& data) {
  RgbPicture p;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, data.data(), data.size());
  size_t size = 0;
  if (spng_get_ihdr(ctx, &p.ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0) {
    p.rgb.resize(size);
    p.ok = spng_decode_image(ctx, p.rgb.data(), size, SPNG_FMT_RGB8, 0) == 0;
  }
  spng_ctx_free(ctx);
  return p;
}

// A colour of the PC palette packed like RgbPicture::At, so that the two compare directly. i is
// used as an index unchecked.
uint32_t Pc(int i) {
  return uint32_t{kPcPaletteRgb[i][0]} << 16 | uint32_t{kPcPaletteRgb[i][1]} << 8 |
         kPcPaletteRgb[i][2];
}

// What each stage of Draw gave. If loading fails, png.ok stays false and CellIs reports a failure
// instead of reading pixels.
struct Drawn {
  ArtFormat format = ArtFormat::kNone;
  ArtCanvas canvas;
  RgbPicture png;
};

class ArtStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A skip in SetUp keeps the test's body from running, so no test draws or compares without a
    // font.
    if (!LoadFont("", &vga_, &error)) GTEST_SKIP() << error;
  }

  // A file's bytes through detection (by the name given), its loader and the PNG writer.
  Drawn Draw(const std::string& bytes, const std::string& name,
             IceColours ice = IceColours::kAuto) {
    Drawn d;
    SauceRecord record;
    const bool has_sauce = ParseSauce(bytes, &record);
    // Worked out in either case, but passed on below only when a record was found; otherwise
    // detection and loader both get a null pointer.
    const ArtSauce sauce = ArtSauceOf(record);
    // Detection sees only the first kArtHeadBytes bytes, while the loader below gets the whole
    // file.
    d.format = DetectArtFormat(name, has_sauce ? &sauce : nullptr,
                               std::string_view(bytes).substr(0, kArtHeadBytes));
    std::string error;
    if (!LoadArt(d.format, bytes, has_sauce ? &sauce : nullptr, ice, &d.canvas, &error)) {
      // ADD_FAILURE and not an ASSERT, because gtest's ASSERT macros cannot be used in a function
      // that returns a value.
      ADD_FAILURE() << name << ": " << error;
      return d;
    }
    const std::string path = TempDir() + "/stream.png";
    EXPECT_TRUE(WriteArtPng(path, d.canvas, vga_, 8, &error, 2)) << error;
    // Read back at once: the next Draw of the same test writes to the same path.
    d.png = DecodeRgb(ReadFile(path));
    EXPECT_TRUE(d.png.ok) << name;
    return d;
  }
  // The fixture's name also serves as the name for detection, so its extension counts; a fixture
  // without one has to be known by its content or SAUCE.
  Drawn DrawFixture(const std::string& name, IceColours ice = IceColours::kAuto) {
    return Draw(ReadFile(FixturePath("formats/" + name)), name, ice);
  }

  // Cell (column, row) shows glyph ch of the VGA font in fg on bg (0xRRGGBB).
  ::testing::AssertionResult CellIs(const Drawn& d, int column, int row, uint8_t ch, uint32_t fg,
                                    uint32_t bg) {
    // Without this, At would index an empty rgb. The column and row are not checked, which is why
    // tests assert the picture's size before they look at cells near its edges.
    if (!d.png.ok) return ::testing::AssertionFailure() << "no picture";
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 0; x < 8; ++x) {
        // The high bit is the leftmost pixel: a glyph row of 0x18 lights x = 3 and x = 4.
        const bool on = (vga_.glyphs[ch][y] & (0x80 >> x)) != 0;
        const uint32_t got = d.png.At(column * 8 + x, row * kGlyphHeight + y);
        if (got != (on ? fg : bg)) {
          return ::testing::AssertionFailure()
                 << "cell " << column << "," << row << " pixel " << x << "," << y << ": "
                 << std::hex << got << ", not " << (on ? fg : bg);
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Blank(const Drawn& d, int column, int row) {
    // Black on black, so the cell must be black throughout, whatever the font's space glyph looks
    // like. A visible character drawn in black on black would pass too.
    return CellIs(d, column, row, ' ', 0, 0);
  }

  // Both draws the picture and gives the expected pixels, so the tests check codes and colours,
  // not the shapes of a particular font.
  Font vga_;
};

TEST_F(ArtStreams, PcBoardCodes) {
  Drawn d = DrawFixture("art.pcb");
  EXPECT_EQ(d.format, ArtFormat::kPcBoard);
  EXPECT_EQ(d.canvas.format, "PCBoard");
  // 80 columns of 8 pixels. An ASSERT, since the cells below reach column 79, whose last pixel is
  // x = 639.
  ASSERT_EQ(d.png.ihdr.width, 640u);
  // Eight rows: what came before @CLS@ is gone, the blank rows at the end are trimmed and
  // nothing after the Ctrl-Z is drawn.
  ASSERT_EQ(d.png.ihdr.height, 8u * 16);
  EXPECT_EQ(d.png.ihdr.bit_depth, 4) << "16 colours: an indexed picture";
  // Colours are palette numbers for Pc. In @X codes the first digit is the background and the
  // second the foreground: @X4E is 14 on 4.
  struct Expect {
    int column, row;
    uint8_t ch;
    int fg, bg;
    const char* what;
  } cells[] = {
      {0, 0, 'B', 15, 1, "@X1F: background first"},
      {4, 0, 'r', 14, 4, "@X4E"},
      {0, 1, 'a', 7, 0, "@X07"},
      {8, 1, 'X', 7, 0, "a tab to column 8"},
      {0, 2, 'b', 2, 4, "@XC2 without iCE: dark red, blinking"},
      {39, 3, 'a', 10, 0, "@POS:40@"},
      {0, 4, 'g', 0, 7, "@X70"},
      {79, 4, ' ', 0, 7, "@CLREOL@ in the current attribute"},
      {1, 5, '@', 15, 0, "an @ that leads no code"},
      {4, 5, '@', 15, 0, "a macro the viewer does not know: text"},
      {11, 5, '@', 15, 0, "@POS: without a number"},
      {79, 6, 'W', 14, 5, "the 80th column"},
      {4, 7, 'W', 14, 5, "wrapped"},
  };
  for (const Expect& c : cells)
    EXPECT_TRUE(CellIs(d, c.column, c.row, c.ch, Pc(c.fg), Pc(c.bg))) << c.what;
  // Column 3 lies between the 'a' and the 'X' that the tab put at column 8.
  EXPECT_TRUE(Blank(d, 3, 1));
  EXPECT_TRUE(Blank(d, 0, 3)) << "@POS: moves, draws nothing";
  EXPECT_TRUE(Blank(d, 5, 7));

  // iCE: the background's high digit is bright.
  d = DrawFixture("art.pcb", IceColours::kOn);
  // The digit C is 12. With iCE it is the background as it stands; without, its top bit means
  // blinking and 12 - 8 = 4 is left, as the table above expects for the same cell.
  EXPECT_TRUE(CellIs(d, 0, 2, 'b', Pc(2), Pc(12)));

  // @X with what are not two hex digits is text.
  d = DrawFixture("text.pcb");
  const char* text = "@X?? @XZ";
  // All eight characters keep 14 on 1, so the failed codes must leave the attribute alone as well
  // as appear as text.
  for (int i = 0; text[i]; ++i) EXPECT_TRUE(CellIs(d, i, 0, text[i], Pc(14), Pc(1))) << i;

  // No extension: SAUCE says PCBoard, 40 columns and iCE colours.
  d = DrawFixture("pcboard40");
  EXPECT_EQ(d.format, ArtFormat::kPcBoard);
  ASSERT_EQ(d.png.ihdr.width, 40u * 8);
  ASSERT_EQ(d.png.ihdr.height, 2u * 16);
  // ice is kAuto here, so background 12 instead of 4 has to come from the SAUCE record. Column 39
  // is the last of the 40, and the next check finds the text on row 1.
  EXPECT_TRUE(CellIs(d, 39, 0, 'S', Pc(1), Pc(12)));
  EXPECT_TRUE(CellIs(d, 4, 1, 'S', Pc(1), Pc(12)));
  EXPECT_TRUE(Blank(d, 5, 1));
}

TEST_F(ArtStreams, AvatarCodes) {
  Drawn d = DrawFixture("art.avt");
  EXPECT_EQ(d.format, ArtFormat::kAvatar);
  ASSERT_EQ(d.png.ihdr.width, 640u);
  ASSERT_EQ(d.png.ihdr.height, 8u * 16);
  // The cursor codes follow on from each other. ^V^H counts from 1, so 5 20 puts '@' at column 19,
  // row 4, and leaves the cursor at column 20. Up gives 'u' at (20, 3); two down from (21, 3) give
  // 'd' at (21, 5); two left from column 22 give 'l' at 20; one right from 21 gives 'r' at 22, and
  // ^V^G clears from 23.
  struct Expect {
    int column, row;
    uint8_t ch;
    int fg, bg;
    const char* what;
  } cells[] = {
      {0, 0, 'c', 3, 0, "^L: the screen cleared, attribute 3"},
      {0, 1, 'A', 14, 1, "^V^A 1Eh"},
      {1, 1, 'm', 14, 1, "^V^A 9Eh: the blink bit is ^V^B's"},
      {2, 1, 'b', 14, 1, "^V^B: blinking (shown in its visible phase)"},
      {0, 2, 'x', 15, 2, "^Y: the first of ten"},
      {9, 2, 'x', 15, 2, "^Y: the tenth"},
      {19, 4, '@', 15, 2, "^V^H 5 20"},
      {20, 3, 'u', 15, 2, "^V^C: up"},
      {21, 5, 'd', 15, 2, "^V^D twice: down"},
      {20, 5, 'l', 15, 2, "^V^E twice: left"},
      {22, 5, 'r', 15, 2, "^V^F: right"},
      {23, 5, ' ', 0, 4, "^V^G: the rest of the line in the attribute"},
      {79, 5, ' ', 0, 4, "^V^G: to the last column"},
      {0, 7, 'e', 0, 4, "after Avatar/0+ codes passed over and backspaces at column 0"},
  };
  for (const Expect& c : cells)
    EXPECT_TRUE(CellIs(d, c.column, c.row, c.ch, Pc(c.fg), Pc(c.bg))) << c.what;
  // The run of ten fills columns 0 to 9 and must stop there.
  EXPECT_TRUE(Blank(d, 10, 2));
  EXPECT_TRUE(Blank(d, 0, 6));
  // Row 1, column 2 of an 80-column canvas. ^V^A drops the top bit of its attribute (0x9E becomes
  // 0x1E), and ^V^B then sets it, giving 0x9E. The picture shows 14 on 1 either way, so only the
  // raw attribute tells them apart.
  EXPECT_EQ(d.canvas.cells[80 + 2].attr, 0x9E) << "the blink bit kept for iCE";
}

TEST_F(ArtStreams, TundraColours) {
  Drawn d = DrawFixture("art.tnd");
  EXPECT_EQ(d.format, ArtFormat::kTundra);
  // Decides how to read the canvas: more than 16 colours cannot be held as attributes with a
  // palette.
  ASSERT_TRUE(d.canvas.true_colour());
  EXPECT_EQ(d.png.ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR) << "more than 16 colours: 24 bits";
  EXPECT_EQ(d.png.ihdr.bit_depth, 8);
  ASSERT_EQ(d.png.ihdr.width, 640u);
  ASSERT_EQ(d.png.ihdr.height, 4u * 16);
  EXPECT_TRUE(CellIs(d, 0, 0, 'T', 0xFF8000, 0x000040)) << "6: both colours";
  EXPECT_TRUE(CellIs(d, 2, 0, 'n', 0xFF8000, 0x000040)) << "a character in the colours";
  EXPECT_TRUE(CellIs(d, 3, 0, 'D', 0x123456, 0x000040)) << "2: the foreground";
  EXPECT_TRUE(CellIs(d, 4, 0, 'R', 0x123456, 0xABCDEF)) << "4: the background";
  EXPECT_TRUE(CellIs(d, 5, 2, 0x01, 0xFFFFFF, 0x102030))
      << "1: to row 2, column 5; a code's character";
  EXPECT_TRUE(CellIs(d, 6, 2, 'Z', 0xFFFFFF, 0x102030));
  // Twenty different backgrounds, enough by themselves to pass 16 colours. The largest is 20 *
  // 0x0A0B0C = 0xC8DCF0, so no channel carries into the next.
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(CellIs(d, i, 3, 0xB1, 0xFFFFFF, (0x0A0B0Cu * (i + 1)) & 0xFFFFFF)) << i;
  }
  EXPECT_TRUE(Blank(d, 7, 2));
  // Row 1 was jumped over by the move to row 2 and must still exist as a blank row.
  EXPECT_TRUE(Blank(d, 0, 1));

  // The PC's colours only: attributes and an indexed picture of the PC's palette.
  d = DrawFixture("pc.tnd");
  EXPECT_FALSE(d.canvas.true_colour());
  EXPECT_FALSE(d.canvas.own_palette);
  EXPECT_EQ(d.png.ihdr.bit_depth, 4);
  EXPECT_TRUE(CellIs(d, 0, 0, 'P', Pc(14), Pc(1)));
  EXPECT_TRUE(CellIs(d, 2, 0, '!', Pc(14), Pc(4)));

  // Sixteen colours that are not the PC's (black among them): a palette of the file's own.
  std::string few = "\x18TUNDRA24";
  // Fourteen backgrounds, one foreground and the black of the untouched cells make exactly 16, the
  // most a palette can hold; one more colour would make the canvas 24-bit.
  for (int i = 0; i < 14; ++i) {
    const uint32_t bg = 0x100000u * static_cast<uint32_t>(i + 1) + 7;
    // The length is given because the colour's first byte is zero, which would otherwise end the
    // string at once.
    few += std::string("\x06") + static_cast<char>('a' + i) + std::string("\0\x01\x02\x03", 4);
    // Four bytes, highest first: for i = 0 the background 0x100007 becomes 00 10 00 07.
    for (int k = 3; k >= 0; --k) few += static_cast<char>((bg >> (8 * k)) & 0xFF);
  }
  d = Draw(few, "few.tnd");
  EXPECT_FALSE(d.canvas.true_colour());
  EXPECT_TRUE(d.canvas.own_palette);
  EXPECT_TRUE(CellIs(d, 0, 0, 'a', 0x010203, 0x100007));
  EXPECT_TRUE(CellIs(d, 13, 0, 'n', 0x010203, 0xE00007));
  EXPECT_TRUE(Blank(d, 14, 0));
}

// The terminal's text of a 24-bit canvas: its own colours as 24-bit SGR, or the nearest of
// the 16 where the terminal has no more.
TEST_F(ArtStreams, TundraColoursInTheTerminalsText) {
  const Drawn d = DrawFixture("art.tnd");
  const std::string exact = ArtText(d.canvas, ArtTextColours::kTrue);
  // Compares everything up to the first 'D'. "Tun" shares one sequence, and a change of the
  // foreground alone sends reset, foreground and background again. If there were no 'D', npos + 1
  // wraps to 0 and the comparison fails on an empty string.
  EXPECT_EQ(exact.substr(0, exact.find('D') + 1),
            "\x1b[0;38;2;255;128;0;48;2;0;0;64mTun\x1b[0;38;2;18;52;86;48;2;0;0;64mD")
      << exact.substr(0, 80);
  EXPECT_NE(exact.find("38;2;18;52;86;48;2;171;205;239mR"), std::string::npos);
  const std::string sixteen = ArtText(d.canvas, ArtTextColours::k16);
  EXPECT_EQ(sixteen.find("38;2"), std::string::npos);
  // 123456 on 000040: dark grey on black; FFFFFF on 102030: bright white on black.
  EXPECT_NE(sixteen.find("90;40mD"), std::string::npos) << sixteen.substr(0, 120);
  // The character with code 0x01 comes out as U+263A, not as a raw control byte the terminal would
  // act on; 'Z' follows with no new sequence as its colours are the same.
  EXPECT_NE(sixteen.find("97;40m\u263aZ"), std::string::npos) << sixteen;
  EXPECT_EQ(ArtTextRows(d.canvas, ArtTextColours::kTrue), 4);
}

TEST_F(ArtStreams, IdfPaddingTrimmedByTheRuleOfFullPictures) {
  Drawn d = DrawFixture("padded.idf");
  // The canvas is checked as well as the picture, so the trimming is known to hold for the rows
  // themselves and not just for the PNG.
  EXPECT_EQ(d.canvas.rows, 2) << "200 rows in the file, two drawn";
  EXPECT_EQ(d.png.ihdr.height, 2u * 16);
}

TEST(ArtStreamsBroken, LoadersAnswerBrokenFiles) {
  // Four bytes, highest first, as Tundra stores positions and colours. Built from a list of
  // characters, so zero bytes are kept: be(0xAAAAAA) is 00 AA AA AA.
  auto be = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const std::string tundra = "\x18TUNDRA24";
  std::string down_too_far;
  // Each ^V^D moves down one row, so from row 0 the moves lead to row kArtMaxRows, one past the
  // last allowed; the 'A' would be drawn there.
  for (int i = 0; i < kArtMaxRows; ++i) down_too_far += "\x16\x04";
  down_too_far += "A";
  // rows and first count only when loads is true. A file that draws nothing still gives one blank
  // row. Some literals are split before a 'B' because it is a hex digit and would otherwise be
  // taken into the \x escape.
  struct Case {
    const char* name;
    ArtFormat format;
    std::string bytes;
    bool loads;
    int rows;  // when it loads
    Cell first;
  } cases[] = {
      {"Tundra without its signature", ArtFormat::kTundra, "\x18TUNDRA2", false, 0, {}},
      {"Tundra, nothing drawn", ArtFormat::kTundra, tundra, true, 1, kArtBlank},
      {"Tundra, a code cut short",
       ArtFormat::kTundra,
       tundra + "A\x06" + "B\0\0",
       true,
       1,
       {'A', 0x00}},
      {"Tundra, a row past the bounds",
       ArtFormat::kTundra,
       tundra + "\x01" + be(kArtMaxRows) + be(0) + "A",
       false,
       0,
       {}},
      {"Tundra, a column past the width: the last", ArtFormat::kTundra,
       tundra + "\x01" + be(0) + be(0xFFFFFFFF) + "\x02" + "A" + be(0xAAAAAA), true, 1, kArtBlank},
      {"PCBoard, empty", ArtFormat::kPcBoard, "", true, 1, kArtBlank},
      {"PCBoard, @X cut short", ArtFormat::kPcBoard, "@X1", true, 1, {'@', 0x07}},
      {"PCBoard, @POS: a long number",
       ArtFormat::kPcBoard,
       "@POS:99999999@A",
       true,
       1,
       {'@', 0x07}},
      {"Avatar, ^Y cut short",
       ArtFormat::kAvatar,
       "A\x19"
       "B",
       true,
       1,
       {'A', 0x07}},
      {"Avatar, ^V at the end", ArtFormat::kAvatar, "A\x16", true, 1, {'A', 0x07}},
      {"Avatar, ^V^H cut short", ArtFormat::kAvatar, "A\x16\x08\x02", true, 1, {'A', 0x07}},
      {"Avatar, down past the bounds", ArtFormat::kAvatar, down_too_far, false, 0, {}},
  };
  for (const Case& c : cases) {
    // New for each case, so cells left by an earlier load cannot pass for this one's.
    ArtCanvas canvas;
    std::string error;
    const bool loaded = LoadArt(c.format, c.bytes, nullptr, IceColours::kAuto, &canvas, &error);
    EXPECT_EQ(loaded, c.loads) << c.name << ": " << error;
    // A refused file must give a reason and leave no cells, so a caller never holds half a
    // drawing.
    if (!loaded) {
      EXPECT_FALSE(error.empty()) << c.name;
      EXPECT_TRUE(canvas.cells.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(canvas.rows, c.rows) << c.name;
    // Guards cells[0] below. Being an ASSERT, it ends the whole test and not just this case.
    ASSERT_FALSE(canvas.cells.empty()) << c.name;
    EXPECT_FALSE(canvas.true_colour()) << c.name;
    EXPECT_EQ(canvas.cells[0], c.first) << c.name;
  }
}

TEST(ArtFormatDetection, SignaturesHeadersSauceAndNames) {
  // The fixture's font is made up: its space glyph shows something, as no editor's does.
  const std::string not_adf = ReadFile(FixturePath("formats/art.adf"));
  std::string adf = not_adf;
  // Blanks the space glyph: one byte, 192 bytes of palette, then 16 bytes a glyph, so glyph 32
  // starts at byte 705 and ends at 720. The 600-byte head below stops short of it and is not
  // recognised without a name.
  adf.replace(1 + 192 + 32 * 16, 16, std::string(16, '\0'));
  const std::string idf = ReadFile(FixturePath("formats/art.idf"));
  // The first two numbers are SAUCE's data type and file type: 1 with 4 is PCBoard, 1 with 5
  // Avatar, 1 with 8 Tundra, and 5 is binary text.
  const ArtSauce binary_text{5, 80, 0, 0}, pcboard{1, 4, 0, 80}, avatar{1, 5, 0, 80},
      ansimation{1, 2, 0, 80}, tundra{1, 8, 0, 80};
  // The cases fix the order of trust. A signature in the bytes wins over both name and SAUCE:
  // Tundra's is found in an "art.ans" marked as binary text. SAUCE alone is enough for PCBoard and
  // Avatar, but not for Tundra without its signature. An extension decides even for an empty head,
  // in upper or lower case.
  struct Case {
    const char* name;
    const ArtSauce* sauce;
    std::string head;
    ArtFormat want;
  } cases[] = {
      {"art", nullptr, "PK\x03\x04rest", ArtFormat::kPack},
      {"art.ans", nullptr, std::string("PK\x05\x06", 4), ArtFormat::kPack},
      {"art.ans", &binary_text, "\x18TUNDRA24\x06", ArtFormat::kTundra},
      {"art", nullptr, idf.substr(0, kArtHeadBytes), ArtFormat::kIdf},
      {"art.bin", &binary_text, idf.substr(0, kArtHeadBytes), ArtFormat::kIdf},
      {"art", nullptr, adf.substr(0, kArtHeadBytes), ArtFormat::kAdf},
      {"art", nullptr, not_adf.substr(0, kArtHeadBytes), ArtFormat::kNone},
      {"art.adf", nullptr, not_adf.substr(0, kArtHeadBytes), ArtFormat::kAdf},
      {"art", nullptr, adf.substr(0, 600), ArtFormat::kNone},
      {"art", &pcboard, "@X1F", ArtFormat::kPcBoard},
      {"art", &avatar, "\x0c", ArtFormat::kAvatar},
      {"art", &ansimation, "\x1b[2J", ArtFormat::kNone},
      {"art", &tundra, "no signature", ArtFormat::kNone},
      {"ART.PCB", nullptr, "", ArtFormat::kPcBoard},
      {"art.Avt", nullptr, "", ArtFormat::kAvatar},
      {"art.tnd", nullptr, "", ArtFormat::kTundra},
      {"art.ans", nullptr,
       "\x04"
       "1.3 not the header",
       ArtFormat::kNone},
      {"art.ans", nullptr, "\x1b[0mtext", ArtFormat::kNone},
  };
  for (const Case& c : cases) {
    // The head's size is printed rather than its bytes, which are often binary; it also tells
    // apart the cases that share a name.
    EXPECT_EQ(DetectArtFormat(c.name, c.sauce, c.head), c.want) << c.name << " " << c.head.size();
  }
}

}  // namespace
}  // namespace ansiscope::testing

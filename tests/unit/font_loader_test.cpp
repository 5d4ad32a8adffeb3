// Loading the fonts: the VGA BIOS tables of 8, 14 and 16 lines, PSF1 and PSF2 with Unicode
// tables or in a code page's own order, raw tables, DOS code page files, console-data's
// code pages, the user's font and its height; the code pages' characters as text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "host/sources/font_files.h"
#include "process.h"
#include "render/code_pages.h"
#include "render/cp437.h"
#include "render/font.h"

namespace ansiscope::testing {
namespace {

constexpr int kCodeA = 'A';  // a character's glyph index, as a number
constexpr int kCodeB = 'B';

// The glyph by which the VGA table is recognised. The tests plant it at the place of 'A' in
// made-up tables and compare the system's own font with it.
const uint8_t kGlyphA[16] = {0x00, 0x00, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe,
                             0xc6, 0xc6, 0xc6, 0xc6, 0x00, 0x00, 0x00, 0x00};

// Glyph g of a synthetic font: every line holds g, so a glyph names itself.
std::string Glyphs(int count) {
  std::string data;
  // Only the low byte fits, so glyph 290 of a larger font is filled with 34.
  for (int g = 0; g < count; ++g) data.append(16, static_cast<char>(g & 0xFF));
  return data;
}

TEST(FontLoader, FindsTheVgaTableBySignatureAndChecksIt) {
  // 256 glyphs of 16 lines, one byte a line, make 4096 bytes; glyph c starts at c * 16.
  std::string table(4096, '\0');
  std::memcpy(&table[0x41 * 16], kGlyphA, 16);
  std::memset(&table[0xDB * 16], 0xFF, 16);
  // A mark that the decoy lacks: reading 0x7C back proves that the glyphs came from the second
  // table.
  table[0x42 * 16 + 3] = 0x7C;
  // A decoy 'A' whose table has no full block DBh comes first in the image.
  std::string decoy(4096, '\0');
  std::memcpy(&decoy[0x41 * 16], kGlyphA, 16);
  Font font;
  // The real table starts at 100 + 4096 = 4196, which is no multiple of 16, so the search cannot
  // rely on alignment.
  ASSERT_TRUE(FindVgaFontTable(std::string(100, 'x') + decoy + table + "tail", &font));
  EXPECT_EQ(font.glyphs[0x42][3], 0x7C);
  EXPECT_EQ(font.glyphs[0xDB][0], 0xFF);
  EXPECT_FALSE(FindVgaFontTable(decoy, &font));
}

TEST(FontLoader, Psf1UnicodeTablePlacesCp437Bytes) {
  // 256 glyphs; glyph 5 is U+2591 (light shade, CP437 B0h), glyph 6 is 'A' with a
  // combining sequence after it that must not count, glyph 7 is U+263A (01h).
  std::string data = {'\x36', '\x04', '\x02', '\x10'};
  data += Glyphs(256);
  auto u16 = [&](uint16_t u) {
    data += static_cast<char>(u & 0xFF);
    data += static_cast<char>(u >> 8);
  };
  for (int g = 0; g < 256; ++g) {
    if (g == 5) u16(0x2591);
    if (g == 6) {
      u16('A');
      u16(0xFFFE);
      u16('B');
      u16(0x0301);
    }
    if (g == 7) u16(0x263A);
    u16(0xFFFF);
  }
  Font font;
  std::string error;
  ASSERT_TRUE(ParsePsfFont(data, &font, &error)) << error;
  EXPECT_EQ(font.glyphs[0xB0][0], 5);
  EXPECT_EQ(font.glyphs[kCodeA][0], 6);
  EXPECT_EQ(font.glyphs[0x01][0], 7);
  EXPECT_EQ(font.glyphs[kCodeB][0], 'B');  // not in the table: CP437 order
}

TEST(FontLoader, Psf2WithUtf8Table) {
  std::string data(32, '\0');
  // The PSF2 header consists of 32-bit fields, low byte first. The version at offset 4 is not
  // written and stays 0.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(0, 0x864AB572u);
  put32(8, 32);    // header size
  put32(12, 1);    // has a Unicode table
  put32(16, 300);  // glyphs
  // From here on: 16 bytes a glyph, 16 lines high, 8 pixels wide.
  put32(20, 16);
  put32(24, 16);
  put32(28, 8);
  data += Glyphs(300);
  for (int g = 0; g < 300; ++g) {
    // Glyph 290 lies past the first 256, so it can reach DBh only through the Unicode table, not
    // through its position.
    if (g == 290) data += "\xe2\x96\x88";  // U+2588 full block, CP437 DBh
    data += '\xff';
  }
  Font font;
  std::string error;
  ASSERT_TRUE(ParsePsfFont(data, &font, &error)) << error;
  // 290 & 0xFF is 34, the byte that fills glyph 290.
  EXPECT_EQ(font.glyphs[0xDB][0], 290 & 0xFF);
}

TEST(FontLoader, RejectsWhatIsNoUsableFont) {
  struct Case {
    const char* name;
    std::string data;
    const char* message;
  } cases[] = {
      {"psf1 8x12", std::string("\x36\x04\x00\x0c", 4) + Glyphs(256).substr(0, 256 * 12), "12"},
      {"psf1 cut short", std::string("\x36\x04\x00\x10", 4) + "abc", "cut short"},
      {"neither", std::string(4000, 'x'), "neither"},
  };
  for (const Case& c : cases) {
    Font font;
    std::string error;
    EXPECT_FALSE(ParseFontFile(c.data, &font, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

TEST(FontLoader, GivenPathTakesPrecedenceAndErrorsNameIt) {
  const std::string dir = TempDir();
  WriteFile(dir + "/raw.fnt", Glyphs(256));
  Font font;
  std::string error;
  ASSERT_TRUE(LoadFont(dir + "/raw.fnt", &font, &error)) << error;
  EXPECT_EQ(font.glyphs[kCodeA][0], 'A');
  EXPECT_FALSE(LoadFont(dir + "/absent.psf", &font, &error));
  EXPECT_NE(error.find("absent.psf"), std::string::npos) << error;
}

TEST(FontLoader, SystemPlacesInOrderThenOneLineNamingThePackage) {
  const std::string dir = TempDir();
  std::string vga(4096, '\0');
  std::memcpy(&vga[0x41 * 16], kGlyphA, 16);
  std::memset(&vga[0xDB * 16], 0xFF, 16);
  WriteFile(dir + "/bios.bin", "header" + vga);
  mkdir((dir + "/consolefonts").c_str(), 0755);
  WriteFile(dir + "/consolefonts/default8x16.psf.gz",
            std::string("\x36\x04\x00\x10", 4) + Glyphs(256));
  WriteFile(dir + "/raw.fnt", Glyphs(256));
  const std::string console = dir + "/consolefonts/default8x16.psf.gz";
  struct Case {
    const char* name;
    std::string given, bios, console, source;
  } cases[] = {
      {"VGA BIOS first", "", dir + "/bios.bin", dir + "/consolefonts", dir + "/bios.bin"},
      {"console font without the BIOS", "", dir + "/none.bin", dir + "/consolefonts", console},
      {"a BIOS without the tables", "", console, dir + "/consolefonts", console},
      {"--font before both", dir + "/raw.fnt", dir + "/bios.bin", dir + "/consolefonts",
       dir + "/raw.fnt"},
      {"nothing", "", dir + "/none.bin", dir + "/none", ""},
  };
  for (const Case& c : cases) {
    Font font;
    std::string error;
    const bool loaded = LoadFontFrom(FontChoice{}, c.given, c.bios, c.console, &font, &error);
    EXPECT_EQ(loaded, !c.source.empty()) << c.name << ": " << error;
    if (loaded) {
      EXPECT_EQ(font.source, c.source) << c.name;
    } else {
      EXPECT_NE(error.find("vgabios"), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}

TEST(FontLoader, DefaultIsTheSystemVgaFont) {
  Font font;
  std::string error;
  if (!LoadFont("", &font, &error)) {
    EXPECT_NE(error.find("vgabios"), std::string::npos) << error;
    GTEST_SKIP() << error;
  }
  EXPECT_EQ(std::memcmp(font.glyphs[kCodeA], kGlyphA, 16), 0);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(font.glyphs[0xDB][y], 0xFF);
}

TEST(FontLoader, ConsoleFontFallbackMatchesTheVgaShapes) {
  Font vga, console;
  std::string error;
  // The comparison needs both fonts; if either is absent the test is skipped with the error of the
  // load that failed.
  if (!LoadFont("", &vga, &error) || !LoadFont(kConsoleFontPath, &console, &error)) {
    GTEST_SKIP() << error;
  }
  // Both draw the same shapes for the letters and the block and shade characters.
  for (int c : {0x41, 0x67, 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF}) {
    EXPECT_EQ(std::memcmp(vga.glyphs[c], console.glyphs[c], 16), 0) << "glyph " << c;
  }
}

// The VGA BIOS's three tables: the same letters drawn in 8, 14 and 16 lines, each with
// its own shapes (the 8-line A is a narrower design, not the 16-line one cut short).
TEST(FontLoader, VgaTablesOfEveryHeight) {
  Font fonts[3];
  const int heights[3] = {8, 14, 16};
  std::string error;
  for (int i = 0; i < 3; ++i) {
    if (!LoadFontFor(FontChoice{heights[i], 437}, "", &fonts[i], &error)) GTEST_SKIP() << error;
    EXPECT_EQ(fonts[i].height, heights[i]);
    EXPECT_EQ(fonts[i].source, kVgaBiosPath);
    for (int y = 0; y < heights[i]; ++y) EXPECT_EQ(fonts[i].glyphs[0xDB][y], 0xFF) << y;
    for (int y = heights[i]; y < 16; ++y) EXPECT_EQ(fonts[i].glyphs[0xDB][y], 0) << y;
  }
  const uint8_t a8[8] = {0x30, 0x78, 0xcc, 0xcc, 0xfc, 0xcc, 0xcc, 0x00};
  EXPECT_EQ(std::memcmp(fonts[0].glyphs[kCodeA], a8, 8), 0);
  EXPECT_EQ(std::memcmp(fonts[1].glyphs[kCodeA], kGlyphA, 11),
            0);  // 14 lines: one less at the foot
  EXPECT_EQ(fonts[1].glyphs[kCodeA][11], 0);
  EXPECT_EQ(std::memcmp(fonts[2].glyphs[kCodeA], kGlyphA, 16), 0);
  // Glyphs that differ between the heights beyond the cut: the lower half block.
  EXPECT_EQ(fonts[0].glyphs[0xDC][4], 0xFF);
  EXPECT_EQ(fonts[0].glyphs[0xDC][3], 0x00);
  EXPECT_EQ(fonts[1].glyphs[0xDC][7], 0xFF);
  EXPECT_EQ(fonts[1].glyphs[0xDC][6], 0x00);
  EXPECT_EQ(fonts[2].glyphs[0xDC][7], 0xFF);
  EXPECT_EQ(fonts[2].glyphs[0xDC][6], 0x00);
}

std::string ReadGz(const std::string& path);

// console-data's code pages: each font in its own order, as the file holds it (not moved
// by its Unicode table to CP437's places), checked at a cell against the file's bytes.
TEST(FontLoader, CodePageFontsInTheirOwnOrder) {
  std::string error;
  for (const CodePageFont& f : ConsoleDataFonts()) {
    SCOPED_TRACE(::testing::Message() << f.codepage << " " << f.height << " " << f.file);
    Font font;
    if (!LoadFontFor(FontChoice{f.height, f.codepage}, "", &font, &error)) GTEST_SKIP() << error;
    EXPECT_EQ(font.height, f.height);
    EXPECT_TRUE(CodePageHasFont(f.codepage, f.height));
  }
  // Code page 866's 16-line font: byte 80h is the Cyrillic capital A, as the file's
  // glyph 80h (a PSF1 header of 4 bytes, then 16 bytes a glyph).
  Font cp866;
  if (!LoadFontFor(FontChoice{16, 866}, "", &cp866, &error)) GTEST_SKIP() << error;
  const std::string file = ReadGz(std::string(kConsoleFontDir) + "/cp866-8x16.psf.gz");
  ASSERT_GE(file.size(), 4u + 256 * 16);
  EXPECT_EQ(std::memcmp(cp866.glyphs[0x80], file.data() + 4 + 0x80 * 16, 16), 0);
  EXPECT_EQ(std::memcmp(cp866.glyphs[0xFC], file.data() + 4 + 0xFC * 16, 16), 0);  // No
  Font vga;
  ASSERT_TRUE(LoadFontFor(FontChoice{16, 437}, "", &vga, &error)) << error;
  EXPECT_NE(std::memcmp(cp866.glyphs[0x80], vga.glyphs[0x80], 16), 0);  // not the C cedilla
  // Code page 857 has a Unicode table; its byte 8Dh is the dotless i, not CP437's i grave.
  Font cp857;
  ASSERT_TRUE(LoadFontFor(FontChoice{8, 857}, "", &cp857, &error)) << error;
  const std::string f857 = ReadGz(std::string(kConsoleFontDir) + "/cp857-8x8.psf.gz");
  EXPECT_EQ(std::memcmp(cp857.glyphs[0x8D], f857.data() + 4 + 0x8D * 8, 8), 0);
  // No 866 in 8 or 14 lines, nor a code page console-data does not have.
  EXPECT_FALSE(CodePageHasFont(866, 8));
  EXPECT_FALSE(CodePageHasFont(866, 14));
  EXPECT_FALSE(CodePageHasFont(1252, 16));
  EXPECT_TRUE(CodePageHasFont(437, 14));
  EXPECT_EQ(CodePagesWithFonts(), "437, 737, 850, 857, 865, 866");
}

// A DOS code page file: the font of each height found behind the others.
TEST(FontLoader, CodePageFileHoldsThreeHeights) {
  std::string data(0x1C, '\0');
  data += std::string("\x01\x00\x03\x00\x12\x26", 6);
  for (int height : {16, 14, 8}) {
    data += static_cast<char>(height);
    data += std::string("\x08\x00\x00\x00\x01", 5);
    for (int g = 0; g < 256; ++g)
      data.append(static_cast<size_t>(height), static_cast<char>(height + g));
  }
  for (int height : {8, 14, 16}) {
    Font font;
    std::string error;
    ASSERT_TRUE(ParseCodePageFile(data, height, &font, &error)) << error;
    EXPECT_EQ(font.height, height);
    EXPECT_EQ(font.glyphs[kCodeA][0], static_cast<uint8_t>(height + 'A'));
  }
  Font font;
  std::string error;
  EXPECT_FALSE(ParseCodePageFile(data, 12, &font, &error));
  EXPECT_FALSE(ParseCodePageFile(data.substr(0, 2000), 8, &font, &error));  // cut short
}

// The user's font: raw tables of 8, 14 and 16 lines; a height that is not the mode's is
// refused in one line that names the file.
TEST(FontLoader, UserFontHeightMustBeTheModes) {
  const std::string dir = TempDir();
  for (int height : {8, 14, 16}) {
    std::string raw;
    for (int g = 0; g < 256; ++g) raw.append(static_cast<size_t>(height), static_cast<char>(g));
    const std::string path = dir + "/raw" + std::to_string(height) + ".fnt";
    WriteFile(path, raw);
    int probed = 0;
    std::string error;
    ASSERT_TRUE(ProbeFontFile(path, &probed, &error)) << error;
    EXPECT_EQ(probed, height);
    Font font;
    ASSERT_TRUE(LoadFontFor(FontChoice{height, 866}, path, &font, &error)) << error;
    EXPECT_EQ(font.glyphs[kCodeA][height - 1], 'A');
    const int other = height == 16 ? 8 : 16;
    EXPECT_FALSE(LoadFontFor(FontChoice{other, 437}, path, &font, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(std::to_string(height) + " lines high"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

std::string ReadGz(const std::string& path) {
  const std::string command = "gzip -dc '" + path + "'";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(FontLoader, EachCodePageWithGlyphsHasItsText) {
  struct Case {
    int codepage;
    uint8_t byte;
    uint16_t unicode;
  };
  const Case cases[] = {
      {866, 0x80, 0x0410},  // А
      {866, 0xFC, 0x2116},  // №
      {866, 0x01, 0x263A},  // the control codes' glyphs are CP437's
      {850, 0x9B, 0x00F8},  // ø
      {850, 0xD5, 0x0131},  // ı
      {857, 0x8D, 0x0131},  // ı
      {857, 0xD5, 0x0020},  // no glyph there: a space
      {865, 0xAF, 0x00A4},  // ¤
      {737, 0x80, 0x0391},  // Α
      {437, 0xDB, 0x2588},  // █
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePageToUnicode(c.codepage)[c.byte], c.unicode) << c.codepage << " " << int{c.byte};
  }
  EXPECT_EQ(CodePageToUnicode(437), kCp437ToUnicode);
  EXPECT_EQ(CodePageToUnicode(860), kCp437ToUnicode) << "no glyphs of its own: CP437's";
}

}  // namespace
}  // namespace ansiscope::testing

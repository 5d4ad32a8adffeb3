// Loading the CP437 font: the VGA BIOS tables, PSF1 and PSF2 with Unicode tables, raw tables.
#include <gtest/gtest.h>

#include <cstring>

#include "host/sources/font_files.h"
#include "process.h"
#include "render/font.h"

namespace ansiscope::testing {
namespace {

const uint8_t kGlyphA[16] = {0x00, 0x00, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe,
                             0xc6, 0xc6, 0xc6, 0xc6, 0x00, 0x00, 0x00, 0x00};

// Glyph g of a synthetic font: every line holds g, so a glyph names itself.
std::string Glyphs(int count) {
  std::string data;
  for (int g = 0; g < count; ++g) data.append(16, static_cast<char>(g & 0xFF));
  return data;
}

TEST(FontLoader, FindsTheVgaTableBySignatureAndChecksIt) {
  std::string table(4096, '\0');
  std::memcpy(&table[0x41 * 16], kGlyphA, 16);
  std::memset(&table[0xDB * 16], 0xFF, 16);
  table[0x42 * 16 + 3] = 0x7C;
  // A decoy 'A' whose table has no full block DBh comes first in the image.
  std::string decoy(4096, '\0');
  std::memcpy(&decoy[0x41 * 16], kGlyphA, 16);
  Font font;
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
  EXPECT_EQ(font.glyphs['A'][0], 6);
  EXPECT_EQ(font.glyphs[0x01][0], 7);
  EXPECT_EQ(font.glyphs['B'][0], 'B');  // not in the table: CP437 order
}

TEST(FontLoader, Psf2WithUtf8Table) {
  std::string data(32, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(0, 0x864AB572u);
  put32(8, 32);    // header size
  put32(12, 1);    // has a Unicode table
  put32(16, 300);  // glyphs
  put32(20, 16);
  put32(24, 16);
  put32(28, 8);
  data += Glyphs(300);
  for (int g = 0; g < 300; ++g) {
    if (g == 290) data += "\xe2\x96\x88";  // U+2588 full block, CP437 DBh
    data += '\xff';
  }
  Font font;
  std::string error;
  ASSERT_TRUE(ParsePsfFont(data, &font, &error)) << error;
  EXPECT_EQ(font.glyphs[0xDB][0], 290 & 0xFF);
}

TEST(FontLoader, RejectsWhatIsNoUsableFont) {
  struct Case {
    const char* name;
    std::string data;
    const char* message;
  } cases[] = {
      {"psf1 8x14", std::string("\x36\x04\x00\x0e", 4) + Glyphs(256).substr(0, 256 * 14), "14"},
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
  EXPECT_EQ(font.glyphs['A'][0], 'A');
  EXPECT_FALSE(LoadFont(dir + "/absent.psf", &font, &error));
  EXPECT_NE(error.find("absent.psf"), std::string::npos) << error;
}

TEST(FontLoader, SystemPlacesInOrderThenOneLineNamingThePackage) {
  const std::string dir = TempDir();
  std::string vga(4096, '\0');
  std::memcpy(&vga[0x41 * 16], kGlyphA, 16);
  std::memset(&vga[0xDB * 16], 0xFF, 16);
  WriteFile(dir + "/bios.bin", "header" + vga);
  WriteFile(dir + "/console.psf", std::string("\x36\x04\x00\x10", 4) + Glyphs(256));
  WriteFile(dir + "/raw.fnt", Glyphs(256));
  struct Case {
    const char* name;
    std::string given, bios, console, source;
  } cases[] = {
      {"VGA BIOS first", "", dir + "/bios.bin", dir + "/console.psf", dir + "/bios.bin"},
      {"console font without the BIOS", "", dir + "/none.bin", dir + "/console.psf",
       dir + "/console.psf"},
      {"a BIOS without the tables", "", dir + "/console.psf", dir + "/console.psf",
       dir + "/console.psf"},
      {"--font before both", dir + "/raw.fnt", dir + "/bios.bin", dir + "/console.psf",
       dir + "/raw.fnt"},
      {"nothing", "", dir + "/none.bin", dir + "/none.psf", ""},
  };
  for (const Case& c : cases) {
    Font font;
    std::string error;
    const bool loaded = LoadFontFrom(c.given, c.bios, c.console, &font, &error);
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
  EXPECT_EQ(std::memcmp(font.glyphs['A'], kGlyphA, 16), 0);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(font.glyphs[0xDB][y], 0xFF);
}

TEST(FontLoader, ConsoleFontFallbackMatchesTheVgaShapes) {
  Font vga, console;
  std::string error;
  if (!LoadFont("", &vga, &error) || !LoadFont(kConsoleFontPath, &console, &error)) {
    GTEST_SKIP() << error;
  }
  // Both draw the same shapes for the letters and the block and shade characters.
  for (int c : {0x41, 0x67, 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF}) {
    EXPECT_EQ(std::memcmp(vga.glyphs[c], console.glyphs[c], 16), 0) << "glyph " << c;
  }
}

}  // namespace
}  // namespace ansiscope::testing

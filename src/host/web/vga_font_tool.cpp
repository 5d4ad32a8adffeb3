// Build-time tool of the web host, run on the build machine: takes the CP437 fonts of 8, 14
// and 16 lines out of a VGA BIOS image and the code pages' fonts out of console-data with
// the loader the native host uses, and writes them as a C++ source.
// Usage: vga_font_tool VGABIOS.BIN CONSOLEFONTS_DIR OUT.cpp
#include <cstdio>
#include <string>
#include <vector>

#include "host/sources/font_files.h"

int main(int argc, char** argv) {
  using namespace ansiscope;
  if (argc != 4) {
    std::fprintf(stderr, "usage: vga_font_tool VGABIOS.BIN CONSOLEFONTS_DIR OUT.cpp\n");
    return 64;
  }
  std::vector<FontChoice> choices;
  for (int height : {8, 14, 16}) choices.push_back({height, 437});
  for (const CodePageFont& f : ConsoleDataFonts()) choices.push_back({f.height, f.codepage});
  std::string out =
      "// Written by vga_font_tool from the VGA BIOS image and console-data; do not edit.\n"
      "#include \"host/web/web_font.h\"\n\n"
      "namespace ansiscope {\n\n"
      "const EmbeddedFontTable kEmbeddedFonts[] = {\n";
  char item[8];
  for (const FontChoice& choice : choices) {
    Font font;
    std::string error;
    if (!LoadFontFrom(choice, "", argv[1], argv[2], &font, &error)) {
      std::fprintf(stderr, "vga_font_tool: %s\n", error.c_str());
      return 1;
    }
    out += "    {" + std::to_string(choice.codepage) + ", " + std::to_string(choice.height) + ", {";
    for (int g = 0; g < 256; ++g) {
      out += g % 4 == 0 ? "\n        " : " ";
      out += "{";
      for (int y = 0; y < kGlyphHeight; ++y) {
        std::snprintf(item, sizeof item, "%s0x%02x", y ? "," : "", font.glyphs[g][y]);
        out += item;
      }
      out += "},";
    }
    out += "}},\n";
  }
  out += "};\nconst int kEmbeddedFontCount = " + std::to_string(choices.size()) +
         ";\n\n}  // namespace ansiscope\n";
  FILE* file = std::fopen(argv[3], "wb");
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "vga_font_tool: %s: cannot write\n", argv[3]);
    return 1;
  }
  return 0;
}

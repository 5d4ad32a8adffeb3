// Build-time tool of the web host, run on the build machine: takes the 8x16 font out of a
// VGA BIOS image with the parser the native host uses, and writes it as a C++ source.
// Usage: vga_font_tool VGABIOS.BIN OUT.cpp
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "render/font.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vga_font_tool VGABIOS.BIN OUT.cpp\n");
    return 64;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ansiscope::Font font;
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "vga_font_tool: %s: cannot read\n", argv[1]);
    return 1;
  }
  if (!ansiscope::FindVgaFontTable(image, &font)) {
    std::fprintf(stderr, "vga_font_tool: %s: no 8x16 font table found\n", argv[1]);
    return 1;
  }
  std::string out =
      "// Written by vga_font_tool from the VGA BIOS image; do not edit.\n"
      "#include \"host/web/web_font.h\"\n\n"
      "namespace ansiscope {\n\n"
      "const uint8_t kEmbeddedVgaFont[256][16] = {\n";
  char item[8];
  for (int g = 0; g < 256; ++g) {
    out += "    {";
    for (int y = 0; y < ansiscope::kGlyphHeight; ++y) {
      std::snprintf(item, sizeof item, "%s0x%02x", y ? ", " : "", font.glyphs[g][y]);
      out += item;
    }
    out += "},\n";
  }
  out += "};\n\n}  // namespace ansiscope\n";
  FILE* file = std::fopen(argv[2], "wb");
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "vga_font_tool: %s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}

#include "host/sources/code_page_fonts.h"

namespace ansiscope {

namespace {

// console-data's fonts of the code pages whose layout was checked glyph by glyph: the PSF
// files named for a code page, and the DOS code page file of 737. Code page 866 has only
// its 16-line font there (its "alt" fonts of 8 and 14 lines differ at F2h-F7h and FCh-FDh).
constexpr CodePageFont kConsoleDataFonts[] = {
    {737, 8, "737.cp"},
    {737, 14, "737.cp"},
    {737, 16, "737.cp"},
    {850, 8, "cp850-8x8.psf.gz"},
    {850, 14, "cp850-8x14.psf.gz"},
    {850, 16, "cp850-8x16.psf.gz"},
    {857, 8, "cp857-8x8.psf.gz"},
    {857, 14, "cp857-8x14.psf.gz"},
    {857, 16, "cp857-8x16.psf.gz"},
    {865, 8, "cp865-8x8.psf.gz"},
    {865, 14, "cp865-8x14.psf.gz"},
    {865, 16, "cp865-8x16.psf.gz"},
    {866, 16, "cp866-8x16.psf.gz"},
};

}  // namespace

std::span<const CodePageFont> ConsoleDataFonts() {
  return kConsoleDataFonts;
}

bool CodePageHasFont(int codepage, int height) {
  if (height != 8 && height != 14 && height != 16) return false;
  return codepage == 437 || FindCodePageFont(codepage, height) != nullptr;
}

std::string CodePagesWithFonts() {
  std::string list = "437";
  int last = 437;
  for (const CodePageFont& f : kConsoleDataFonts) {
    if (f.codepage == last) continue;
    list += ", " + std::to_string(f.codepage);
    last = f.codepage;
  }
  return list;
}

const CodePageFont* FindCodePageFont(int codepage, int height) {
  for (const CodePageFont& f : kConsoleDataFonts) {
    if (f.codepage == codepage && f.height == height) return &f;
  }
  return nullptr;
}

}  // namespace ansiscope

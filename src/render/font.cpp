/*
 * Turns the bytes of a font file or a VGA BIOS image into 256 glyphs of 8x16 pixels in CP437
 * order. ParseFontFile takes a raw table by its exact size and hands other data to ParsePsfFont,
 * which picks the PSF1 or PSF2 parser by magic number. Both parsers check sizes first, then gather
 * a map from Unicode characters to glyph numbers if the file has one, and let PlaceByUnicode fill
 * the font. FindVgaFontTable searches an image for a table instead. A failed call leaves the font
 * as it was, and none of them sets its source.
 */
#include "render/font.h"

#include <cstring>
#include <unordered_map>

#include "render/cp437.h"

namespace ansiscope {

namespace {

constexpr size_t kGlyphBytes = kGlyphHeight;
constexpr size_t kTableBytes = 256 * kGlyphBytes;
constexpr uint8_t kVgaGlyphA[kGlyphBytes] = {0x00, 0x00, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe,
                                             0xc6, 0xc6, 0xc6, 0xc6, 0x00, 0x00, 0x00, 0x00};

// The caller must have checked that at + 3 lies within d. Each char is made unsigned before it is
// widened, or a byte of 80h and up would spill sign bits over the higher ones.
uint32_t Le32(const std::string& d, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

// Places glyph g (16 bytes at glyph_data + g * 16) at each CP437 byte whose Unicode
// character the table gives it; bytes the table does not name keep glyph b when the font
// has one, since such fonts are laid out in CP437 order.
void PlaceByUnicode(const std::unordered_map<uint32_t, uint32_t>& glyph_of,
                    const uint8_t* glyph_data, uint32_t glyph_count, Font* font) {
  // A font without a Unicode table comes with an empty map and is so taken in file order. A glyph
  // number at or past glyph_count is skipped, which leaves that entry as the caller had it.
  for (int b = 0; b < 256; ++b) {
    uint32_t code = kCp437ToUnicode[b];
    auto it = glyph_of.find(code);
    uint32_t g = it != glyph_of.end() ? it->second : static_cast<uint32_t>(b);
    if (b == 0) g = glyph_of.count(0x20) ? glyph_of.at(0x20) : 0;  // 00h shows blank
    if (g < glyph_count) std::memcpy(font->glyphs[b], glyph_data + g * kGlyphBytes, kGlyphBytes);
  }
}

// Moves at past one character without validating it: the lead byte tells how many bytes follow,
// and a sequence cut off by end gives the bits read so far. E2h 96h 88h builds up 2h, 96h, then
// 2588h.
void Utf8Decode(const std::string& d, size_t& at, size_t end, uint32_t* code) {
  uint8_t c = static_cast<uint8_t>(d[at++]);
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t value = more == 3 ? c & 0x07u : more == 2 ? c & 0x0Fu : more == 1 ? c & 0x1Fu : c;
  for (; more > 0 && at < end; --more) {
    value = value << 6 | (static_cast<uint8_t>(d[at++]) & 0x3Fu);
  }
  *code = value;
}

bool ParsePsf1(const std::string& d, Font* font, std::string* error) {
  uint8_t mode = static_cast<uint8_t>(d[2]);
  uint8_t height = static_cast<uint8_t>(d[3]);
  uint32_t count = (mode & 0x01) ? 512 : 256;
  if (height != kGlyphHeight) {
    *error = "the font's glyphs are " + std::to_string(height) + " lines high, not 16";
    return false;
  }
  // The bitmaps end at 4 + 4096 = 4100 for 256 glyphs and at 8196 for 512; the Unicode table, if
  // any, starts there.
  size_t glyphs_end = 4 + count * kGlyphBytes;
  if (d.size() < glyphs_end) {
    *error = "the font file is cut short";
    return false;
  }
  const auto* glyph_data = reinterpret_cast<const uint8_t*>(d.data() + 4);
  std::unordered_map<uint32_t, uint32_t> glyph_of;
  if (mode & 0x06) {
    size_t at = glyphs_end;
    for (uint32_t g = 0; g < count && at + 1 < d.size(); ++g) {
      bool in_sequence = false;
      while (at + 1 < d.size()) {
        uint32_t u = static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8;
        at += 2;
        if (u == 0xFFFF) break;
        // What follows FFFEh are sequences of several characters for one glyph. They name no
        // single character, so they are read past up to the FFFFh that ends the glyph's list.
        if (u == 0xFFFE) in_sequence = true;
        // emplace keeps the first glyph that claims a character; later claims change nothing.
        if (!in_sequence) glyph_of.emplace(u, g);
      }
    }
  }
  PlaceByUnicode(glyph_of, glyph_data, count, font);
  return true;
}

bool ParsePsf2(const std::string& d, Font* font, std::string* error) {
  if (d.size() < 32) {
    *error = "the font file is cut short";
    return false;
  }
  uint32_t header_size = Le32(d, 8);
  uint32_t flags = Le32(d, 12);
  uint32_t count = Le32(d, 16);
  uint32_t bytes_per_glyph = Le32(d, 20);
  uint32_t height = Le32(d, 24);
  uint32_t width = Le32(d, 28);
  if (width != kGlyphWidth || height != kGlyphHeight || bytes_per_glyph != kGlyphBytes) {
    *error = "the font's glyphs are " + std::to_string(width) + "x" + std::to_string(height) +
             ", not 8x16";
    return false;
  }
  // header_size is compared before it is subtracted, since the unsigned difference would wrap. The
  // limit on count holds the bitmaps to 65536 x 16 bytes, 1 MiB.
  if (count == 0 || count > 65536 || header_size > d.size() ||
      d.size() - header_size < static_cast<size_t>(count) * kGlyphBytes) {
    *error = "the font file is cut short";
    return false;
  }
  const auto* glyph_data = reinterpret_cast<const uint8_t*>(d.data() + header_size);
  std::unordered_map<uint32_t, uint32_t> glyph_of;
  if (flags & 0x01) {
    size_t at = header_size + static_cast<size_t>(count) * kGlyphBytes;
    for (uint32_t g = 0; g < count && at < d.size(); ++g) {
      bool in_sequence = false;
      while (at < d.size()) {
        uint8_t c = static_cast<uint8_t>(d[at]);
        // FFh and FEh never occur in UTF-8, so they can serve as marks here, and they must be
        // tested before the decoder would take them for lead bytes.
        if (c == 0xFF) {
          ++at;
          break;
        }
        if (c == 0xFE) {
          in_sequence = true;
          ++at;
          continue;
        }
        uint32_t u = 0;
        Utf8Decode(d, at, d.size(), &u);
        if (!in_sequence) glyph_of.emplace(u, g);
      }
    }
  }
  PlaceByUnicode(glyph_of, glyph_data, count, font);
  return true;
}

}  // namespace

bool FindVgaFontTable(const std::string& image, Font* font) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  const size_t a_offset = 0x41 * kGlyphBytes;
  // 'A' is glyph 41h, 1040 bytes into a table, so a match puts the table's start at at - 1040.
  // Beginning at 1040 keeps that start inside the image, and the bound does the same for the
  // table's end. The step is one byte because the table may lie at any offset.
  for (size_t at = a_offset; at + kTableBytes - a_offset <= image.size(); ++at) {
    if (std::memcmp(bytes + at, kVgaGlyphA, kGlyphBytes) != 0) continue;
    const uint8_t* table = bytes + at - a_offset;
    // A second test against a chance match: glyph 00h must be blank and DBh, the full block,
    // solid.
    bool empty_00 = true, full_db = true;
    for (size_t i = 0; i < kGlyphBytes; ++i) {
      empty_00 = empty_00 && table[i] == 0x00;
      full_db = full_db && table[0xDB * kGlyphBytes + i] == 0xFF;
    }
    if (!empty_00 || !full_db) continue;
    std::memcpy(font->glyphs, table, kTableBytes);
    return true;
  }
  return false;
}

bool ParsePsfFont(const std::string& data, Font* font, std::string* error) {
  if (data.size() >= 4 && static_cast<uint8_t>(data[0]) == 0x36 &&
      static_cast<uint8_t>(data[1]) == 0x04) {
    return ParsePsf1(data, font, error);
  }
  if (data.size() >= 4 && Le32(data, 0) == 0x864AB572u) return ParsePsf2(data, font, error);
  *error = "not a PSF font";
  return false;
}

bool ParseFontFile(const std::string& data, Font* font, std::string* error) {
  if (data.size() == kTableBytes) {
    std::memcpy(font->glyphs, data.data(), kTableBytes);
    return true;
  }
  if (ParsePsfFont(data, font, error)) return true;
  // Compares with the exact text ParsePsfFont sets, so the two must change together. Errors from a
  // recognised PSF file pass through unchanged.
  if (*error == "not a PSF font") *error = "neither a PSF font nor a raw table of 4096 bytes";
  return false;
}

}  // namespace ansiscope

/*
 * Turns font data of several formats into a Font of 256 glyphs, 8 pixels wide and 8, 14 or 16
 * lines high. Each parser checks the sizes first, then copies the glyphs either in file order or
 * by looking up the Unicode character of each CP437 byte. The font is written only once those
 * checks have passed, so a refused file leaves it as it was.
 */
#include "render/font.h"

#include <cstring>
#include <unordered_map>

#include "render/cp437.h"

namespace ansiscope {

namespace {

// The 'A' of the VGA BIOS's tables, by height: 8, 14 and 16 lines.
constexpr uint8_t kVgaGlyphA8[8] = {0x30, 0x78, 0xcc, 0xcc, 0xfc, 0xcc, 0xcc, 0x00};
constexpr uint8_t kVgaGlyphA14[14] = {0x00, 0x00, 0x10, 0x38, 0x6c, 0xc6, 0xc6,
                                      0xfe, 0xc6, 0xc6, 0xc6, 0x00, 0x00, 0x00};
constexpr uint8_t kVgaGlyphA16[16] = {0x00, 0x00, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe,
                                      0xc6, 0xc6, 0xc6, 0xc6, 0x00, 0x00, 0x00, 0x00};

bool FontHeight(int height) {
  return height == 8 || height == 14 || height == 16;
}

// The casts through uint8_t keep bytes above 7Fh from sign-extending into the higher ones. The
// caller makes sure that four bytes are there.
uint32_t Le32(const std::string& d, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

uint16_t Le16(const std::string& d, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8);
}

// 256 glyphs of `height` bytes each, in order, into the font.
void TakeGlyphs(const uint8_t* data, int height, Font* font) {
  font->height = height;
  for (int g = 0; g < 256; ++g) {
    // Clears the whole slot, since a taller font loaded earlier may have left lines below the new
    // height.
    std::memset(font->glyphs[g], 0, sizeof font->glyphs[g]);
    std::memcpy(font->glyphs[g], data + static_cast<size_t>(g) * height,
                static_cast<size_t>(height));
  }
}

// Places glyph g (height bytes at glyph_data + g * height) at each CP437 byte whose Unicode
// character the table gives it; bytes the table does not name keep glyph b when the font
// has one, since such fonts are laid out in CP437 order.
void PlaceByUnicode(const std::unordered_map<uint32_t, uint32_t>& glyph_of,
                    const uint8_t* glyph_data, uint32_t glyph_count, int height, Font* font) {
  font->height = height;
  for (int b = 0; b < 256; ++b) {
    uint32_t code = kCp437ToUnicode[b];
    auto it = glyph_of.find(code);
    uint32_t g = it != glyph_of.end() ? it->second : static_cast<uint32_t>(b);
    if (b == 0) g = glyph_of.count(0x20) ? glyph_of.at(0x20) : 0;  // 00h shows blank
    // A glyph number past the count leaves the slot untouched, so that byte keeps whatever the
    // font held before.
    if (g < glyph_count) {
      std::memset(font->glyphs[b], 0, sizeof font->glyphs[b]);
      std::memcpy(font->glyphs[b], glyph_data + static_cast<size_t>(g) * height,
                  static_cast<size_t>(height));
    }
  }
}

// Decodes one character without validating it; the caller ensures at < end. The lead byte gives
// the number of continuation bytes: E2 96 88 yields 2, then 96h, then 2588h. At least one byte is
// consumed, so the calling loops always advance.
void Utf8Decode(const std::string& d, size_t& at, size_t end, uint32_t* code) {
  uint8_t c = static_cast<uint8_t>(d[at++]);
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t value = more == 3 ? c & 0x07u : more == 2 ? c & 0x0Fu : more == 1 ? c & 0x1Fu : c;
  for (; more > 0 && at < end; --more) {
    value = value << 6 | (static_cast<uint8_t>(d[at++]) & 0x3Fu);
  }
  *code = value;
}

std::string HeightRefusal(int height) {
  return "the font's glyphs are " + std::to_string(height) + " lines high, not 8, 14 or 16";
}

bool ParsePsf1(const std::string& d, Font* font, std::string* error, bool by_unicode) {
  uint8_t mode = static_cast<uint8_t>(d[2]);
  uint8_t height = static_cast<uint8_t>(d[3]);
  uint32_t count = (mode & 0x01) ? 512 : 256;
  if (!FontHeight(height)) {
    *error = HeightRefusal(height);
    return false;
  }
  size_t glyphs_end = 4 + count * height;
  if (d.size() < glyphs_end) {
    *error = "the font file is cut short";
    return false;
  }
  const auto* glyph_data = reinterpret_cast<const uint8_t*>(d.data() + 4);
  std::unordered_map<uint32_t, uint32_t> glyph_of;
  // Either mode bit announces a Unicode table after the glyphs.
  if (by_unicode && (mode & 0x06)) {
    size_t at = glyphs_end;
    // The table holds one list of 16-bit values per glyph, in glyph order, each ended by FFFFh. A
    // table that is cut short is not an error: the entries read so far are used.
    for (uint32_t g = 0; g < count && at + 1 < d.size(); ++g) {
      bool in_sequence = false;
      while (at + 1 < d.size()) {
        uint32_t u = static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8;
        at += 2;
        if (u == 0xFFFF) break;
        if (u == 0xFFFE) in_sequence = true;
        // From FFFEh to the end of the list come sequences of several characters, which no single
        // CP437 byte can match, so they are skipped. emplace keeps the first glyph that claims a
        // character.
        if (!in_sequence) glyph_of.emplace(u, g);
      }
    }
  }
  // Without a usable table the first 256 glyphs are taken in order, and the second half of a
  // 512-glyph font is dropped.
  if (glyph_of.empty()) {
    TakeGlyphs(glyph_data, height, font);
  } else {
    PlaceByUnicode(glyph_of, glyph_data, count, height, font);
  }
  return true;
}

bool ParsePsf2(const std::string& d, Font* font, std::string* error, bool by_unicode) {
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
  // At 8 pixels wide a line is one byte, so a glyph must have exactly as many bytes as lines.
  if (width != kGlyphWidth || !FontHeight(static_cast<int>(height)) || bytes_per_glyph != height) {
    *error = "the font's glyphs are " + std::to_string(width) + "x" + std::to_string(height) +
             ", not 8x8, 8x14 or 8x16";
    return false;
  }
  // The header size is compared first so that the subtraction below it cannot wrap.
  if (count == 0 || count > 65536 || header_size > d.size() ||
      d.size() - header_size < static_cast<size_t>(count) * bytes_per_glyph) {
    *error = "the font file is cut short";
    return false;
  }
  const auto* glyph_data = reinterpret_cast<const uint8_t*>(d.data() + header_size);
  std::unordered_map<uint32_t, uint32_t> glyph_of;
  if (by_unicode && (flags & 0x01)) {
    size_t at = header_size + static_cast<size_t>(count) * bytes_per_glyph;
    for (uint32_t g = 0; g < count && at < d.size(); ++g) {
      bool in_sequence = false;
      // Same layout as in PSF1, but in UTF-8 with FFh as the end and FEh before sequences; neither
      // byte occurs in UTF-8 text.
      while (at < d.size()) {
        uint8_t c = static_cast<uint8_t>(d[at]);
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
  // TakeGlyphs reads 256 glyphs, so a smaller font must go through PlaceByUnicode, which checks
  // the count. With 128 glyphs and no table, bytes 0 to 127 take the glyph of their own number and
  // the rest stay unchanged.
  if (glyph_of.empty() && count >= 256) {
    TakeGlyphs(glyph_data, static_cast<int>(height), font);
  } else {
    PlaceByUnicode(glyph_of, glyph_data, count, static_cast<int>(height), font);
  }
  return true;
}

}  // namespace

// Searches for the known 'A', steps back to where glyph 0 would be, and accepts the table only if
// glyph 00h is blank and DBh is solid. At 16 lines the table is 4096 bytes, with 'A' 1040 bytes in
// and DBh at 3504.
bool FindVgaFontTable(const std::string& image, Font* font, int height) {
  const uint8_t* glyph_a = height == 8 ? kVgaGlyphA8 : height == 14 ? kVgaGlyphA14 : kVgaGlyphA16;
  if (!FontHeight(height)) return false;
  const size_t glyph_bytes = static_cast<size_t>(height);
  const size_t table_bytes = 256 * glyph_bytes;
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  const size_t a_offset = 0x41 * glyph_bytes;
  // Must come before the next subtraction, which would wrap for a smaller image.
  if (image.size() < table_bytes) return false;
  const size_t last = image.size() - table_bytes + a_offset;  // the last place 'A' may be
  // Candidates are found by the glyph's first lit line, a byte few places hold.
  size_t lit = 0;
  while (lit + 1 < glyph_bytes && glyph_a[lit] == 0) ++lit;
  for (size_t at = a_offset; at <= last; ++at) {
    const void* found = std::memchr(bytes + at + lit, glyph_a[lit], last - at + 1);
    if (!found) return false;
    // Moves from the lit line back to the glyph's start; after a failed check the loop resumes one
    // byte further on.
    at = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes) - lit;
    if (std::memcmp(bytes + at, glyph_a, glyph_bytes) != 0) continue;
    // Cannot fall before the image, because the search starts at a_offset.
    const uint8_t* table = bytes + at - a_offset;
    bool empty_00 = true, full_db = true;
    for (size_t i = 0; i < glyph_bytes; ++i) {
      empty_00 = empty_00 && table[i] == 0x00;
      full_db = full_db && table[0xDB * glyph_bytes + i] == 0xFF;
    }
    if (!empty_00 || !full_db) continue;
    TakeGlyphs(table, height, font);
    return true;
  }
  return false;
}

bool ParsePsfFont(const std::string& data, Font* font, std::string* error, bool by_unicode) {
  if (data.size() >= 4 && static_cast<uint8_t>(data[0]) == 0x36 &&
      static_cast<uint8_t>(data[1]) == 0x04) {
    return ParsePsf1(data, font, error, by_unicode);
  }
  if (data.size() >= 4 && Le32(data, 0) == 0x864AB572u) {
    return ParsePsf2(data, font, error, by_unicode);
  }
  *error = "not a PSF font";
  return false;
}

// Raw tables are known by size alone: 2048, 3584 or 4096 bytes. A PSF1 file with 256 glyphs of
// such a height has 4 header bytes more, so it is not mistaken for one.
bool ParseFontFile(const std::string& data, Font* font, std::string* error) {
  for (int height : {8, 14, 16}) {
    if (data.size() == 256u * static_cast<size_t>(height)) {
      TakeGlyphs(reinterpret_cast<const uint8_t*>(data.data()), height, font);
      return true;
    }
  }
  if (ParsePsfFont(data, font, error)) return true;
  // Only the unknown-format message is widened; a recognised PSF font keeps its more exact error.
  if (*error == "not a PSF font") {
    *error = "neither a PSF font nor a raw table of 256 glyphs of 8, 14 or 16 lines";
  }
  return false;
}

bool ParseCodePageFile(const std::string& data, int height, Font* font, std::string* error) {
  // The entry's header, then its font block: a version, the count of fonts and their
  // bytes, then each font: height, width, aspect, glyph count and the glyphs.
  constexpr size_t kFontBlock = 0x1C;
  if (data.size() < kFontBlock + 6) {
    *error = "the code page file is cut short";
    return false;
  }
  const int fonts = Le16(data, kFontBlock + 2);
  size_t at = kFontBlock + 6;
  for (int f = 0; f < fonts && at + 6 <= data.size(); ++f) {
    const int lines = static_cast<uint8_t>(data[at]);
    const int width = static_cast<uint8_t>(data[at + 1]);
    const size_t count = Le16(data, at + 4);
    at += 6;
    // Lines are padded to whole bytes: 256 glyphs of 8x16 take 4096 bytes, while a width of 9
    // would double that.
    const size_t bytes = count * static_cast<size_t>(lines) * ((width + 7) / 8);
    // Checked before any glyph is read; a font running past the end stops the search.
    if (bytes > data.size() - at) break;
    if (lines == height && width == kGlyphWidth && count == 256) {
      TakeGlyphs(reinterpret_cast<const uint8_t*>(data.data() + at), height, font);
      return true;
    }
    // Skips a font of another size to reach the next one's header.
    at += bytes;
  }
  *error = "the code page file has no font of 8x" + std::to_string(height);
  return false;
}

}  // namespace ansiscope

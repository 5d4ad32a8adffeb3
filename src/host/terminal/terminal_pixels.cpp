/*
 * Encodes a strip of a picture, given as colour numbers or 24-bit RGB, for one of three terminal
 * image protocols. AppendPixelImage chooses: sixels are built from bands of six lines, kitty gets
 * deflated RGB in base64 chunks, and iTerm gets a PNG. The strip [top, bottom) is in scaled
 * pixels, and dividing by the scale leads back to the picture's own row, so a strip may start or
 * end inside a scaled line. Output is appended to the caller's buffer. PixelScratch lends its
 * buffers to several steps, so its contents mean nothing between calls.
 */
#include "host/terminal/terminal_pixels.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "render/palette.h"

namespace ansiscope {

namespace {

// Kitty takes the data of one escape sequence in chunks of at most 4096 bytes.
constexpr size_t kKittyChunk = 4096;

void AppendUint(std::string& out, unsigned n) {
  char digits[12];
  int len = 0;
  // Digits come out lowest first and are pushed in reverse; testing after the first digit makes 0
  // print as "0".
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0) out.push_back(digits[--len]);
}

const uint8_t (*PaletteOf(const PixelPicture& p))[3] {
  return p.palette ? p.palette : kPcPaletteRgb;
}

// The rows [top, bottom) of the scaled picture, one colour number a pixel, into bytes.
void ScaledRows(const PixelPicture& p, int scale, int top, int bottom, std::vector<uint8_t>& out) {
  const size_t width = static_cast<size_t>(p.width) * scale;
  out.resize(width * static_cast<size_t>(bottom - top));
  uint8_t* to = out.data();
  for (int y = top; y < bottom; ++y, to += width) {
    // At scale 3 the output rows 3, 4 and 5 all read picture row 1. The mask with 15 keeps a
    // colour number inside the 16-entry palette.
    const uint8_t* from = p.pixels + static_cast<size_t>(y / scale) * p.width;
    for (int x = 0; x < p.width; ++x)
      std::memset(to + static_cast<size_t>(x) * scale, from[x] & 15, scale);
  }
}

// The same rows in 24-bit RGB, 3 bytes a pixel.
void ScaledRgb(const PixelPicture& p, int scale, int top, int bottom, std::vector<uint8_t>& out) {
  const size_t width = static_cast<size_t>(p.width) * scale;
  out.resize(width * 3 * static_cast<size_t>(bottom - top));
  const uint8_t(*palette)[3] = PaletteOf(p);
  uint8_t* to = out.data();
  for (int y = top; y < bottom; ++y) {
    const size_t row = static_cast<size_t>(y / scale) * p.width;
    for (int x = 0; x < p.width; ++x) {
      // When rgb is set it wins, and pixels and the palette are not read.
      const uint8_t* colour = p.rgb ? p.rgb + (row + x) * 3 : palette[p.pixels[row + x] & 15];
      for (int k = 0; k < scale; ++k, to += 3) std::memcpy(to, colour, 3);
    }
  }
}

uint32_t Rgb24(const uint8_t* c) {
  return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

// A 24-bit picture's colours in rows [first, last) of its own (unscaled) rows: each distinct
// one once, sorted, into colours, and each pixel's place among them into indices.
void GatherColours(const PixelPicture& p, int first, int last, PixelScratch& s) {
  const size_t n = static_cast<size_t>(last - first) * p.width;
  const uint8_t* rgb = p.rgb + static_cast<size_t>(first) * p.width * 3;
  // Sorting lets the binary search below find each pixel's place. Pixels FF0000, 000000, FF0000
  // give colours {000000, FF0000} and indices 1, 0, 1. The indices start at the strip's first row,
  // not the picture's.
  s.colours.resize(n);
  for (size_t i = 0; i < n; ++i) s.colours[i] = Rgb24(rgb + i * 3);
  std::sort(s.colours.begin(), s.colours.end());
  s.colours.erase(std::unique(s.colours.begin(), s.colours.end()), s.colours.end());
  s.indices.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = Rgb24(rgb + i * 3);
    s.indices[i] = static_cast<uint32_t>(std::lower_bound(s.colours.begin(), s.colours.end(), c) -
                                         s.colours.begin());
  }
}

// What tmux passes through to the terminal outside it: the sequence in its own DCS, each
// ESC doubled.
void AppendWrapped(std::string& out, const std::string& sequence, bool tmux) {
  if (!tmux) {
    out += sequence;
    return;
  }
  out += "\x1bPtmux;";
  for (char c : sequence) {
    if (c == '\x1b') out.push_back('\x1b');
    out.push_back(c);
  }
  out += "\x1b\\";
}

void AppendSixelRun(std::string& out, uint8_t mask, unsigned count) {
  // Bit 0 of the mask is the top pixel of the six, and 63 moves the value into printable
  // characters: mask 5, the first and third pixels, is 'D'. Ten of them go as "!10D". At three,
  // "!3D" is no shorter than "DDD", so repeats start at four.
  const char c = static_cast<char>(63 + mask);
  if (count >= 4) {
    out.push_back('!');
    AppendUint(out, count);
    out.push_back(c);
  } else {
    out.append(count, c);
  }
}

bool Deflate(const uint8_t* data, size_t n, int level, std::vector<uint8_t>& out) {
  // compressBound gives the largest size the result can take, and compress2 sets size to the real
  // one. On failure out keeps its oversized length and must not be used as data.
  uLongf size = compressBound(static_cast<uLong>(n));
  out.resize(size);
  if (compress2(out.data(), &size, data, static_cast<uLong>(n), level) != Z_OK) return false;
  out.resize(size);
  return true;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  // PNG stores its integers with the high byte first.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void AppendChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t n) {
  PutBe32(out, static_cast<uint32_t>(n));
  // The checksum covers the type and the data but not the length, so its start is noted after the
  // length is written.
  const size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + n);
  PutBe32(out, static_cast<uint32_t>(crc32(0, out.data() + at, static_cast<uInt>(n + 4))));
}

}  // namespace

const char* PixelProtocolName(PixelProtocol protocol) {
  switch (protocol) {
    case PixelProtocol::kSixel:
      return "sixel";
    case PixelProtocol::kKitty:
      return "kitty";
    case PixelProtocol::kIterm:
      return "iterm";
    case PixelProtocol::kNone:
      break;
  }
  return "none";
}

void AppendBase64(std::string& out, const uint8_t* bytes, size_t n) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Every group of three bytes, a partial one included, takes four characters.
  out.reserve(out.size() + (n + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kDigits[v >> 18]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(kDigits[(v >> 6) & 63]);
    out.push_back(kDigits[v & 63]);
  }
  if (i < n) {
    // One or two bytes are left. The missing ones count as zero bits and show as '=': the single
    // byte FFh becomes "/w==".
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (i + 1 < n ? uint32_t{bytes[i + 1]} << 8 : 0);
    out.push_back(kDigits[v >> 18]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(i + 1 < n ? kDigits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
}

namespace {

// One sixel image of the scaled rows [top, bottom): the pixels whose colour (index(row, x),
// row of the picture's own) lies in [first, first + count), drawn in registers 0 to
// count - 1; the others left as they are.
template <typename Index>
void AppendSixelImage(std::string& out, const PixelPicture& p, int scale, int top, int bottom,
                      const uint32_t* colours, unsigned first, unsigned count, Index index,
                      PixelScratch& scratch) {
  const unsigned width = static_cast<unsigned>(p.width * scale);
  // 1:1 pixels, pixels not drawn left as they are; the raster says the size.
  out += "\x1bP9;1;0q\"1;1;";
  AppendUint(out, width);
  out.push_back(';');
  AppendUint(out, static_cast<unsigned>(bottom - top));
  // The registers in percent, as sixels take them: the terminal turns them back into the
  // nearest 8-bit value of its own (AAh is 67%).
  for (unsigned c = 0; c < count; ++c) {
    out.push_back('#');
    AppendUint(out, c);
    out += ";2";
    for (int shift = 16; shift >= 0; shift -= 8) {
      out.push_back(';');
      // Adding 127 rounds to the nearest percent: 55h gives 33, and FFh gives 100.
      AppendUint(out, (((colours[first + c] >> shift) & 0xFF) * 100u + 127u) / 255u);
    }
  }
  std::vector<uint8_t>& masks = scratch.masks;
  // One byte for each register and output column, holding that register's six pixels of the band.
  // It must be zero when a band starts, as the loop below only adds bits.
  masks.assign(static_cast<size_t>(count) * width, 0);
  std::vector<uint8_t>& present = scratch.packed;
  for (int band = top; band < bottom; band += 6) {
    // The last band may be shorter: a strip of 16 lines goes as 6, 6 and 4, and the bits of the
    // lines past its end stay clear.
    const int lines = std::min(6, bottom - band);
    present.assign(count, 0);
    for (int r = 0; r < lines; ++r) {
      const int row = (band + r) / scale;
      const uint8_t bit = static_cast<uint8_t>(1u << r);
      for (int x = 0; x < p.width; ++x) {
        // The subtraction is unsigned, so a colour below first wraps to a huge number, and one
        // comparison rejects both sides: colour 3 with first 8 is skipped just as colour 20 with
        // count 4 is.
        const unsigned c = index(row, x) - first;
        if (c >= count) continue;
        present[c] = 1;
        uint8_t* at = masks.data() + c * width + static_cast<size_t>(x) * scale;
        for (int k = 0; k < scale; ++k) at[k] |= bit;
      }
    }
    bool any = false;
    // A sixel line carries one colour, so the band is gone over once for each register present in
    // it, every pass adding its own pixels.
    for (unsigned c = 0; c < count; ++c) {
      if (!present[c]) continue;
      if (any) out.push_back('$');  // back to the band's first column
      any = true;
      out.push_back('#');
      AppendUint(out, c);
      // Empty columns after the last drawn one are dropped; those before it must be sent, since
      // they move the position along.
      uint8_t* line = masks.data() + c * width;
      unsigned end = width;
      while (end > 0 && line[end - 1] == 0) --end;
      for (unsigned x = 0; x < end;) {
        unsigned run = 1;
        while (x + run < end && line[x + run] == line[x]) ++run;
        AppendSixelRun(out, line[x], run);
        x += run;
      }
      // Clears what this register used, ready for the next band; registers not present were not
      // written to.
      std::memset(line, 0, width);
    }
    // Left out after the last band, where it would step below the image.
    if (band + 6 < bottom) out.push_back('-');  // the next band
  }
  out += "\x1b\\";
}

}  // namespace

void AppendSixel(std::string& out, const PixelPicture& p, int scale, int top, int bottom,
                 PixelScratch& scratch, int registers, std::string_view again) {
  if (bottom <= top || p.width <= 0) return;
  // At least one register, or the loops below would not advance.
  const unsigned per_image = static_cast<unsigned>(std::max(registers, 1));
  if (!p.rgb) {
    const uint8_t(*palette)[3] = PaletteOf(p);
    uint32_t colours[16];
    for (int c = 0; c < 16; ++c) colours[c] = Rgb24(palette[c]);
    auto index = [&p](int row, int x) {
      return static_cast<unsigned>(p.pixels[static_cast<size_t>(row) * p.width + x] & 15);
    };
    // With fewer than 16 registers the strip goes as several images laid over each other: 4
    // registers make four, for colours 0 to 3, 4 to 7 and so on. The text in again brings the
    // cursor back to the strip's start between them.
    for (unsigned first = 0; first < 16; first += per_image) {
      if (first > 0) out += again;
      AppendSixelImage(out, p, scale, top, bottom, colours, first, std::min(per_image, 16 - first),
                       index, scratch);
    }
    return;
  }
  const int first_row = top / scale;
  // The end is the row after the one holding the last pixel: at scale 3, the strip [4, 8) needs
  // rows 1 and 2, so 1 and 7 / 3 + 1 = 3 are passed.
  GatherColours(p, first_row, (bottom - 1) / scale + 1, scratch);
  const std::vector<uint32_t>& colours = scratch.colours;
  const uint32_t* indices = scratch.indices.data();
  auto index = [indices, first_row, &p](int row, int x) {
    return static_cast<unsigned>(indices[static_cast<size_t>(row - first_row) * p.width + x]);
  };
  const unsigned total = static_cast<unsigned>(colours.size());
  // 600 distinct colours with 256 registers go as three images, of 256, 256 and 88 colours.
  for (unsigned first = 0; first < total; first += per_image) {
    if (first > 0) out += again;
    AppendSixelImage(out, p, scale, top, bottom, colours.data(), first,
                     std::min(per_image, total - first), index, scratch);
  }
}

void AppendPng(std::vector<uint8_t>& out, const PixelPicture& p, int scale, int top, int bottom,
               PixelScratch& scratch) {
  const uint32_t width = static_cast<uint32_t>(p.width * scale);
  const uint32_t height = static_cast<uint32_t>(bottom - top);
  // Each line led by filter 0, then one palette index a byte, or 3 bytes of RGB.
  const size_t pixel_bytes = p.rgb ? 3 : 1;
  if (p.rgb) {
    ScaledRgb(p, scale, top, bottom, scratch.bytes);
  } else {
    ScaledRows(p, scale, top, bottom, scratch.bytes);
  }
  const size_t line_bytes = width * pixel_bytes;
  // The lines are copied to packed with their filter bytes before compression, which frees
  // scratch.bytes to take the deflated result below.
  scratch.packed.resize((line_bytes + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* line = scratch.packed.data() + static_cast<size_t>(y) * (line_bytes + 1);
    line[0] = 0;
    std::memcpy(line + 1, scratch.bytes.data() + static_cast<size_t>(y) * line_bytes, line_bytes);
  }
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::vector<uint8_t> head;
  PutBe32(head, width);
  PutBe32(head, height);
  // 8 bits, a palette or RGB, no interlace.
  head.insert(head.end(), {8, static_cast<uint8_t>(p.rgb ? 2 : 3), 0, 0, 0});
  AppendChunk(out, "IHDR", head.data(), head.size());
  // The palette has to come before the image data; an RGB picture has none.
  if (!p.rgb) AppendChunk(out, "PLTE", &PaletteOf(p)[0][0], 16 * 3);
  if (!Deflate(scratch.packed.data(), scratch.packed.size(), 6, scratch.bytes))
    scratch.bytes.clear();
  AppendChunk(out, "IDAT", scratch.bytes.data(), scratch.bytes.size());
  AppendChunk(out, "IEND", nullptr, 0);
}

void AppendPixelImage(std::string& out, const PixelTarget& target, const PixelPicture& p, int scale,
                      int top, int bottom, uint32_t kitty_id, PixelScratch& scratch,
                      std::string_view again) {
  if (bottom <= top || p.width <= 0) return;
  const unsigned width = static_cast<unsigned>(p.width * scale);
  const unsigned height = static_cast<unsigned>(bottom - top);
  switch (target.protocol) {
    case PixelProtocol::kNone:
      return;
    case PixelProtocol::kSixel:
      // tmux shows sixels itself where it was built to, and draws nothing it passed through.
      AppendSixel(out, p, scale, top, bottom, scratch, target.sixel_registers, again);
      return;
    case PixelProtocol::kKitty: {
      // 24-bit RGB, deflated; the cursor stays where it is.
      std::vector<uint8_t>& rgb = scratch.bytes;
      // Pictures of colour numbers are turned into RGB here too, so kitty needs no palette.
      ScaledRgb(p, scale, top, bottom, rgb);
      std::vector<uint8_t> deflated;
      // The result needs a buffer of its own, since the input is still in scratch.bytes. If
      // compression fails, out is left as it was.
      if (!Deflate(rgb.data(), rgb.size(), 1, deflated)) return;
      std::string data;
      AppendBase64(data, deflated.data(), deflated.size());
      std::string sequence;
      // 10000 characters go as 4096, 4096 and 1808, with m=1, m=1 and m=0. The chunk size is a
      // multiple of 4, so no base64 group is split.
      for (size_t at = 0; at < data.size() || at == 0; at += kKittyChunk) {
        const bool last = at + kKittyChunk >= data.size();
        sequence = "\x1b_G";
        if (at == 0) {
          // These keys belong to the first chunk alone. q=2 keeps the terminal from answering, as
          // its replies would arrive among the keyboard's bytes.
          sequence += "a=T,f=24,o=z,q=2,C=1,s=";
          AppendUint(sequence, width);
          sequence += ",v=";
          AppendUint(sequence, height);
          // An id of 0 stands for none and is not sent.
          if (kitty_id != 0) {
            sequence += ",i=";
            AppendUint(sequence, kitty_id);
          }
          sequence.push_back(',');
        }
        sequence += last ? "m=0;" : "m=1;";
        sequence.append(data, at, std::min(kKittyChunk, data.size() - at));
        sequence += "\x1b\\";
        // Each chunk is a complete sequence and gets its own tmux wrapper.
        AppendWrapped(out, sequence, target.tmux);
        if (last) break;
      }
      return;
    }
    case PixelProtocol::kIterm: {
      std::vector<uint8_t> png;
      AppendPng(png, p, scale, top, bottom, scratch);
      std::string sequence = "\x1b]1337;File=inline=1;size=";
      // The size is that of the PNG itself, before base64 makes it longer.
      AppendUint(sequence, static_cast<unsigned>(png.size()));
      sequence += ";width=";
      AppendUint(sequence, width);
      sequence += "px;height=";
      AppendUint(sequence, height);
      // The exact width and height are to be kept even if the terminal would fit the image
      // otherwise, and the cursor is to stay in place.
      sequence += "px;preserveAspectRatio=0;doNotMoveCursor=1:";
      AppendBase64(sequence, png.data(), png.size());
      sequence.push_back('\a');
      AppendWrapped(out, sequence, target.tmux);
      return;
    }
  }
}

void AppendKittyDelete(std::string& out, bool tmux, uint32_t kitty_id) {
  std::string sequence = "\x1b_Ga=d,d=I,q=2,i=";
  AppendUint(sequence, kitty_id);
  sequence += "\x1b\\";
  AppendWrapped(out, sequence, tmux);
}

}  // namespace ansiscope

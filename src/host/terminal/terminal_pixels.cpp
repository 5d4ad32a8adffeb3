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
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0) out.push_back(digits[--len]);
}

// The rows [top, bottom) of the scaled picture, one colour number a pixel, into bytes.
void ScaledRows(const PixelPicture& p, int scale, int top, int bottom, std::vector<uint8_t>& out) {
  const size_t width = static_cast<size_t>(p.width) * scale;
  out.resize(width * static_cast<size_t>(bottom - top));
  uint8_t* to = out.data();
  for (int y = top; y < bottom; ++y, to += width) {
    const uint8_t* from = p.pixels + static_cast<size_t>(y / scale) * p.width;
    for (int x = 0; x < p.width; ++x)
      std::memset(to + static_cast<size_t>(x) * scale, from[x] & 15, scale);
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
  uLongf size = compressBound(static_cast<uLong>(n));
  out.resize(size);
  if (compress2(out.data(), &size, data, static_cast<uLong>(n), level) != Z_OK) return false;
  out.resize(size);
  return true;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void AppendChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t n) {
  PutBe32(out, static_cast<uint32_t>(n));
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
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (i + 1 < n ? uint32_t{bytes[i + 1]} << 8 : 0);
    out.push_back(kDigits[v >> 18]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(i + 1 < n ? kDigits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
}

void AppendSixel(std::string& out, const PixelPicture& p, int scale, int top, int bottom,
                 PixelScratch& scratch) {
  const unsigned width = static_cast<unsigned>(p.width * scale);
  // 1:1 pixels, pixels not drawn left as they are; the raster says the size.
  out += "\x1bP9;1;0q\"1;1;";
  AppendUint(out, width);
  out.push_back(';');
  AppendUint(out, static_cast<unsigned>(bottom - top));
  // The registers in percent, as sixels take them: the terminal turns them back into the
  // nearest 8-bit value of its own (AAh is 67%).
  for (int c = 0; c < 16; ++c) {
    out.push_back('#');
    AppendUint(out, static_cast<unsigned>(c));
    out += ";2";
    for (int k = 0; k < 3; ++k) {
      out.push_back(';');
      AppendUint(out, (kPcPaletteRgb[c][k] * 100u + 127u) / 255u);
    }
  }
  std::vector<uint8_t>& masks = scratch.masks;
  masks.assign(16 * static_cast<size_t>(width), 0);
  for (int band = top; band < bottom; band += 6) {
    const int lines = std::min(6, bottom - band);
    unsigned present = 0;
    for (int r = 0; r < lines; ++r) {
      const uint8_t* row = p.pixels + static_cast<size_t>((band + r) / scale) * p.width;
      const uint8_t bit = static_cast<uint8_t>(1u << r);
      for (int x = 0; x < p.width; ++x) {
        const unsigned c = row[x] & 15u;
        present |= 1u << c;
        uint8_t* at = masks.data() + c * width + static_cast<size_t>(x) * scale;
        for (int k = 0; k < scale; ++k) at[k] |= bit;
      }
    }
    bool first = true;
    for (unsigned c = 0; c < 16; ++c) {
      if ((present & (1u << c)) == 0) continue;
      if (!first) out.push_back('$');  // back to the band's first column
      first = false;
      out.push_back('#');
      AppendUint(out, c);
      uint8_t* line = masks.data() + c * width;
      unsigned end = width;
      while (end > 0 && line[end - 1] == 0) --end;
      for (unsigned x = 0; x < end;) {
        unsigned run = 1;
        while (x + run < end && line[x + run] == line[x]) ++run;
        AppendSixelRun(out, line[x], run);
        x += run;
      }
      std::memset(line, 0, width);
    }
    if (band + 6 < bottom) out.push_back('-');  // the next band
  }
  out += "\x1b\\";
}

void AppendPng(std::vector<uint8_t>& out, const PixelPicture& p, int scale, int top, int bottom,
               PixelScratch& scratch) {
  const uint32_t width = static_cast<uint32_t>(p.width * scale);
  const uint32_t height = static_cast<uint32_t>(bottom - top);
  // Each line led by filter 0, one palette index a byte.
  ScaledRows(p, scale, top, bottom, scratch.bytes);
  scratch.packed.resize(static_cast<size_t>(width + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* line = scratch.packed.data() + static_cast<size_t>(y) * (width + 1);
    line[0] = 0;
    std::memcpy(line + 1, scratch.bytes.data() + static_cast<size_t>(y) * width, width);
  }
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::vector<uint8_t> head;
  PutBe32(head, width);
  PutBe32(head, height);
  head.insert(head.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, no interlace
  AppendChunk(out, "IHDR", head.data(), head.size());
  AppendChunk(out, "PLTE", &kPcPaletteRgb[0][0], 16 * 3);
  if (!Deflate(scratch.packed.data(), scratch.packed.size(), 6, scratch.bytes))
    scratch.bytes.clear();
  AppendChunk(out, "IDAT", scratch.bytes.data(), scratch.bytes.size());
  AppendChunk(out, "IEND", nullptr, 0);
}

void AppendPixelImage(std::string& out, const PixelTarget& target, const PixelPicture& p, int scale,
                      int top, int bottom, uint32_t kitty_id, PixelScratch& scratch) {
  if (bottom <= top || p.width <= 0) return;
  const unsigned width = static_cast<unsigned>(p.width * scale);
  const unsigned height = static_cast<unsigned>(bottom - top);
  switch (target.protocol) {
    case PixelProtocol::kNone:
      return;
    case PixelProtocol::kSixel:
      // tmux shows sixels itself where it was built to, and draws nothing it passed through.
      AppendSixel(out, p, scale, top, bottom, scratch);
      return;
    case PixelProtocol::kKitty: {
      // 24-bit RGB, deflated; the cursor stays where it is.
      ScaledRows(p, scale, top, bottom, scratch.packed);
      std::vector<uint8_t>& rgb = scratch.bytes;
      rgb.resize(scratch.packed.size() * 3);
      for (size_t i = 0; i < scratch.packed.size(); ++i) {
        std::memcpy(rgb.data() + i * 3, kPcPaletteRgb[scratch.packed[i]], 3);
      }
      std::vector<uint8_t> deflated;
      if (!Deflate(rgb.data(), rgb.size(), 1, deflated)) return;
      std::string data;
      AppendBase64(data, deflated.data(), deflated.size());
      std::string sequence;
      for (size_t at = 0; at < data.size() || at == 0; at += kKittyChunk) {
        const bool last = at + kKittyChunk >= data.size();
        sequence = "\x1b_G";
        if (at == 0) {
          sequence += "a=T,f=24,o=z,q=2,C=1,s=";
          AppendUint(sequence, width);
          sequence += ",v=";
          AppendUint(sequence, height);
          sequence += ",i=";
          AppendUint(sequence, kitty_id);
          sequence.push_back(',');
        }
        sequence += last ? "m=0;" : "m=1;";
        sequence.append(data, at, std::min(kKittyChunk, data.size() - at));
        sequence += "\x1b\\";
        AppendWrapped(out, sequence, target.tmux);
        if (last) break;
      }
      return;
    }
    case PixelProtocol::kIterm: {
      std::vector<uint8_t> png;
      AppendPng(png, p, scale, top, bottom, scratch);
      std::string sequence = "\x1b]1337;File=inline=1;size=";
      AppendUint(sequence, static_cast<unsigned>(png.size()));
      sequence += ";width=";
      AppendUint(sequence, width);
      sequence += "px;height=";
      AppendUint(sequence, height);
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

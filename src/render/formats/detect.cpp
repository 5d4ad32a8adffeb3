// The one decision of a file's format, from its first bytes, its SAUCE record and its name.
#include <algorithm>
#include <string_view>

#include "render/formats/art_canvas.h"

namespace ansiscope {

namespace {

// Compares the end of the name's last path component with the extension, lowering A to Z in the
// name alone, so the extension must be passed in lower case. "art/LOGO.BIN" matches ".bin"; a file
// named just ".bin" does not, because something must stand before the extension.
bool HasExtension(std::string_view name, std::string_view extension) {
  const size_t slash = name.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (base.size() <= extension.size()) return false;
  const std::string_view tail = base.substr(base.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// A head shorter than the signature compares unequal, since substr stops at its end.
bool StartsWith(std::string_view head, std::string_view signature) {
  return head.substr(0, signature.size()) == signature;
}

// iCE Draw's header: 04h "1.4", then a window whose right edge is not left of its left.
bool IdfHeader(std::string_view head) {
  // The literal is split after \x04 because a hex escape takes every hex digit that follows:
  // "\x041" would be a single character.
  if (head.size() < 12 || !StartsWith(head, std::string_view("\x04"
                                                             "1.4",
                                                             4)))
    return false;
  auto word = [&head](size_t at) {
    return static_cast<uint8_t>(head[at]) | static_cast<uint8_t>(head[at + 1]) << 8;
  };
  return word(8) >= word(4);
}

// ArtWorx's header has no signature: version 1, 64 palette entries of 6 bits (not all
// black), then the font, whose space glyph is blank in every font an editor ships.
bool AdfHeader(std::string_view head) {
  // The space is glyph 32 at 16 bytes a glyph, so its bitmap starts at 1 + 192 + 512 = 705 and the
  // head must hold at least 721 bytes to pass.
  constexpr size_t kPaletteBytes = 64 * 3;
  constexpr size_t kSpaceGlyphAt = 1 + kPaletteBytes + 32 * 16;
  if (head.size() < kSpaceGlyphAt + 16 || head[0] != 1) return false;
  bool lit = false;
  for (size_t i = 1; i <= kPaletteBytes; ++i) {
    const uint8_t v = static_cast<uint8_t>(head[i]);
    if (v > 63) return false;
    lit = lit || v != 0;
  }
  for (size_t i = kSpaceGlyphAt; i < kSpaceGlyphAt + 16; ++i) {
    if (head[i] != 0) return false;
  }
  return lit;
}

}  // namespace

// The order is the rule: what the bytes show comes first, then what the SAUCE record claims, then
// the name. A file called x.bin that starts with the XBin signature is therefore an XBin. The
// first match wins, and kNone means that nothing matched.
ArtFormat DetectArtFormat(std::string_view file_name, const ArtSauce* sauce,
                          std::string_view head) {
  if (StartsWith(head, std::string_view("XBIN\x1A", 5))) return ArtFormat::kXBin;
  // A ZIP starts with a local file header, or with the end-of-directory record when it is empty.
  if (StartsWith(head, std::string_view("PK\x03\x04", 4)) ||
      StartsWith(head, std::string_view("PK\x05\x06", 4))) {
    return ArtFormat::kPack;
  }
  if (StartsWith(head, std::string_view("\x18TUNDRA24", 9))) return ArtFormat::kTundra;
  if (IdfHeader(head)) return ArtFormat::kIdf;
  if (AdfHeader(head)) return ArtFormat::kAdf;
  // Other SAUCE types decide nothing here and leave the choice to the extension.
  if (sauce) {
    if (sauce->data_type == kSauceBinaryText) return ArtFormat::kBin;
    if (sauce->data_type == kSauceXBin) return ArtFormat::kXBin;
    if (sauce->data_type == kSauceCharacter && sauce->file_type == kSaucePcBoard) {
      return ArtFormat::kPcBoard;
    }
    if (sauce->data_type == kSauceCharacter && sauce->file_type == kSauceAvatar) {
      return ArtFormat::kAvatar;
    }
  }
  static constexpr struct {
    std::string_view extension;
    ArtFormat format;
  } kExtensions[] = {
      {".bin", ArtFormat::kBin},    {".xb", ArtFormat::kXBin},    {".xbin", ArtFormat::kXBin},
      {".adf", ArtFormat::kAdf},    {".idf", ArtFormat::kIdf},    {".pcb", ArtFormat::kPcBoard},
      {".avt", ArtFormat::kAvatar}, {".tnd", ArtFormat::kTundra},
  };
  for (const auto& e : kExtensions) {
    if (HasExtension(file_name, e.extension)) return e.format;
  }
  return ArtFormat::kNone;
}

// kNone leaves the switch and is named "text", the fallback for a file no rule claimed.
const char* ArtFormatName(ArtFormat format) {
  switch (format) {
    case ArtFormat::kBin:
      return "BIN";
    case ArtFormat::kXBin:
      return "XBin";
    case ArtFormat::kAdf:
      return "ADF";
    case ArtFormat::kIdf:
      return "IDF";
    case ArtFormat::kPcBoard:
      return "PCBoard";
    case ArtFormat::kAvatar:
      return "Avatar";
    case ArtFormat::kTundra:
      return "Tundra";
    case ArtFormat::kPack:
      return "ZIP";
    case ArtFormat::kNone:
      break;
  }
  return "text";
}

}  // namespace ansiscope

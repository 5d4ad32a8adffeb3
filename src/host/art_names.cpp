/*
 * Cleans names that come from file systems and packs so that they can be printed or used as parts
 * of paths, and tells from a name, a SAUCE record or leading bytes what a file holds. One strict
 * UTF-8 decoder serves both the check of a whole name and the character by character cleaning.
 * PackNameAsUtf8 only converts the encoding and leaves control codes in, so its result still has
 * to pass through HarmlessText or SafeNamePart. Nothing here keeps state between calls.
 */
#include "host/art_names.h"

#include "host/sauce.h"
#include "render/cp437.h"

namespace ansiscope {

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (0 when there is none) and its
// code point.
size_t Utf8Sequence(std::string_view text, size_t i, uint32_t* code_point) {
  const uint8_t lead = static_cast<uint8_t>(text[i]);
  size_t length;
  uint32_t cp, min;
  // C0h and C1h could only begin overlong forms, and F5h upward only code points past Unicode, so
  // none of them is taken as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // The caller keeps i below text.size(), so the subtraction cannot wrap; a sequence cut off by
  // the end of the text counts as malformed.
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const uint8_t c = static_cast<uint8_t>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 2h, 82h, 20ACh.
    cp = cp << 6 | (c & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode are not well formed.
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  *code_point = cp;
  return length;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      ++i;
    } else if (size_t n = Utf8Sequence(text, i, &cp)) {
      i += n;
    } else {
      return false;
    }
  }
  return true;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// One replacement stands for each control character, not for each byte: the pair C2 9B, which
// encodes the control 9Bh, becomes a single replacement. Malformed bytes from A0h up are kept, so
// the result need not be valid UTF-8.
std::string HarmlessText(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    uint32_t cp = 0;
    if (c < 0x20 || c == 0x7F) {
      out += replacement;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (size_t n = Utf8Sequence(text, i, &cp)) {
      if (cp <= 0x9F) {
        out += replacement;
      } else {
        out.append(text, i, n);
      }
      i += n;
    } else {
      // A byte outside UTF-8: an 8-bit terminal takes 80h..9Fh as C1 controls.
      out += c <= 0x9F ? replacement : static_cast<char>(c);
      ++i;
    }
  }
  return out;
}

// Yields one path component, never empty: "a/../b" becomes "a_.._b" and ".." becomes "_".
// Replacing byte by byte cannot split a character, since UTF-8 uses no ASCII bytes inside longer
// sequences.
std::string SafeNamePart(std::string_view component) {
  std::string part = HarmlessText(component, '_');
  for (char& c : part) {
    if (c == '/' || c == '\\') c = '_';
  }
  if (part.empty() || part == "." || part == "..") return "_";
  return part;
}

// The result is a view into path: "packs/acid/" gives "acid", and "/" gives an empty view.
std::string_view LastComponent(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Only the last dot counts, so "a.b.ans" gives "a.b"; a leading dot begins a name, so ".nfo" stays
// whole.
std::string_view StemOf(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

bool HasArtExtension(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = file_name.substr(dot + 1);
  // This bound also keeps the copy below inside lower[3].
  if (ext.size() < 2 || ext.size() > 3) return false;
  char lower[3];
  for (size_t i = 0; i < ext.size(); ++i) lower[i] = LowerAscii(ext[i]);
  const std::string_view e(lower, ext.size());
  static constexpr std::string_view kExtensions[] = {"ans", "asc", "ice", "nfo", "diz",
                                                     "txt", "bin", "xb",  "adf", "idf"};
  for (std::string_view known : kExtensions) {
    if (e == known) return true;
  }
  return false;
}

// The record is taken from the last bytes of tail, so tail must reach to the file's end.
bool SauceMarksArt(std::string_view tail) {
  if (tail.size() < kSauceRecordBytes) return false;
  SauceRecord record;
  if (!ParseSauce(std::string(tail.substr(tail.size() - kSauceRecordBytes)), &record)) {
    return false;
  }
  // Character (ANSI, ASCII and their kin), binary text and XBin: what the viewer shows.
  return record.data_type == 1 || record.data_type == 5 || record.data_type == 6;
}

// An archive begins with a local file header (3, 4) or, when it has no members, with the end of
// central directory record (5, 6).
bool IsZipSignature(const uint8_t* bytes, size_t n) {
  return n >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
         ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
}

// The encoding is decided for the name as a whole: a single malformed sequence makes every byte be
// read as CP437.
std::string PackNameAsUtf8(std::string_view stored) {
  if (IsUtf8(stored)) return std::string(stored);
  std::string out;
  out.reserve(stored.size() * 2);
  for (char c : stored) {
    const uint8_t b = static_cast<uint8_t>(c);
    // Below 80h CP437 is ASCII; its control codes stay bytes, for HarmlessText to replace.
    if (b < 0x80) {
      out += c;
    } else {
      AppendCp437(out, b);
    }
  }
  return out;
}

}  // namespace ansiscope

/*
 * Decides from names and a few bytes whether a file is art or a ZIP pack, and makes names fit for
 * use as a file name or for display. IsArtFile asks the extension first, then the SAUCE record in
 * the tail, and looks at the head only when both say nothing. The functions keep no state.
 */
#include "host/sources/art_names.h"

#include "render/cp437.h"
#include "render/formats/art_canvas.h"
#include "render/formats/sauce.h"

namespace ansiscope {

namespace {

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

// Separators become underscores, so the result is one path component: ../x gives .._x. The names
// that mean a directory, and the empty one, become a single underscore.
std::string SafeNamePart(std::string_view component) {
  std::string part = HarmlessText(component, '_');
  for (char& c : part) {
    if (c == '/' || c == '\\') c = '_';
  }
  if (part.empty() || part == "." || part == "..") return "_";
  return part;
}

// Trailing slashes are ignored: a/b// gives b, and a path of slashes alone gives an empty view.
// The view points into path and lives no longer than its text.
std::string_view LastComponent(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Only the last dot counts, so a.tar.gz gives a.tar; a name whose only dot comes first is kept
// whole.
std::string_view StemOf(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

bool HasArtExtension(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = file_name.substr(dot + 1);
  // This bound also keeps the copy below inside lower, which has room for three characters.
  if (ext.size() < 2 || ext.size() > 3) return false;
  char lower[3];
  for (size_t i = 0; i < ext.size(); ++i) lower[i] = LowerAscii(ext[i]);
  const std::string_view e(lower, ext.size());
  static constexpr std::string_view kExtensions[] = {
      "ans", "asc", "ice", "nfo", "diz", "txt", "bin", "xb", "adf", "idf", "pcb", "avt", "tnd"};
  for (std::string_view known : kExtensions) {
    if (e == known) return true;
  }
  return false;
}

bool SauceMarksArt(std::string_view tail) {
  if (tail.size() < kSauceRecordBytes) return false;
  SauceRecord record;
  // Only the record's own 128 bytes are passed on, as the data type lies within them.
  if (!ParseSauce(std::string(tail.substr(tail.size() - kSauceRecordBytes)), &record)) {
    return false;
  }
  // Character (ANSI, ASCII and their kin), binary text and XBin: what the viewer shows.
  return record.data_type == 1 || record.data_type == 5 || record.data_type == 6;
}

bool IsArtFile(std::string_view file_name, std::string_view head, std::string_view tail) {
  if (HasArtExtension(file_name) || SauceMarksArt(tail)) return true;
  const ArtFormat format = DetectArtFormat(file_name, nullptr, head);
  // A pack holds art but is not an art file itself, so it does not count here.
  return format != ArtFormat::kNone && format != ArtFormat::kPack;
}

bool IsZipSignature(const uint8_t* bytes, size_t n) {
  // The length is tested before any byte is read. 03 04 starts a member; 05 06 is the end record,
  // which comes first in an empty archive.
  return n >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
         ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
}

std::string PackNameAsUtf8(std::string_view stored) {
  // The whole name must be valid UTF-8 to be kept; otherwise each byte is read as CP437, so a lone
  // 81h becomes ü.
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

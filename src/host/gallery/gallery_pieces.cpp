/*
 * Prepares the pieces for the gallery's pages: names for their files, fields taken from the info
 * report, and a hash of the options. GroupOf must give a group its slug before StemOf can build
 * stems under it, and both record what they hand out in taken_. Entangled compares the site's
 * folder with the operands, and PngSize reads a picture's size from its file.
 */
#include "host/gallery/gallery_pieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "host/gallery/content_hash.h"
#include "host/plan/file_info.h"
#include "render/cp437.h"

#ifndef ANSISCOPE_VERSION
// Used only where the build sets no version. SettingsHash includes it, so another version gives
// another hash.
#define ANSISCOPE_VERSION "0.0.0"
#endif

namespace ansiscope {

namespace {

// Changes ASCII letters only, whatever the locale, which is enough for names made by SiteName.
std::string Lower(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The path and each folder above it, after links, until f says yes; false when none does
// (or the path is not there).
bool AnyFolderUp(const std::string& path, const std::function<bool(const std::string&)>& f) {
  // Links must be resolved first: the loop finds parents by cutting the text at its last slash,
  // which is right only for a real path. "/a/b" is tried as "/a/b", "/a" and "/".
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return false;
  std::string at = real;
  std::free(real);
  for (;;) {
    if (f(at)) return true;
    if (at == "/") return false;
    const size_t slash = at.rfind('/');
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
}

// Compares device and inode, so two spellings of a path to one folder count as the same.
bool SameFileAs(const std::string& path, const struct stat& st) {
  struct stat other;
  return ::stat(path.c_str(), &other) == 0 && other.st_dev == st.st_dev &&
         other.st_ino == st.st_ino;
}

}  // namespace

std::string SiteName(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size() && out.size() < 60;) {
    uint32_t cp = 0;
    const size_t n =
        static_cast<uint8_t>(text[i]) < 0x80 ? 1 : std::max<size_t>(1, Utf8Sequence(text, i, &cp));
    const char c = text[i];
    const bool keep = n == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                 (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_');
    out += keep ? c : '_';
    i += n;
  }
  if (out.empty()) out = "piece";
  // Keeps names from being hidden, and turns ".." into "_.", which no longer means the parent
  // folder.
  if (out[0] == '.') out[0] = '_';
  return out;
}

// Returns an index into groups and remembers it, so every call must pass the same vector and
// nothing may be reordered between calls.
size_t SiteNames::GroupOf(const ArtItem& item, std::vector<GalleryGroup>* groups) {
  // Plain files, wherever they stand among the operands, are one group.
  const auto key = item.folder.empty() ? std::make_pair(SIZE_MAX, std::string())
                                       : std::make_pair(item.operand, item.folder);
  if (const auto found = group_of_.find(key); found != group_of_.end()) return found->second;
  GalleryGroup group;
  group.name = item.folder.empty() ? "Files" : ShownText(item.folder);
  const std::string base = SiteName(item.folder.empty() ? "files" : item.folder);
  group.slug = base;
  // Names are compared in lower case because some file systems do not tell case apart: after
  // "Pack", "pack" becomes "pack-2". The slash at the end keeps slugs apart from the stems in the
  // same set.
  for (int n = 2; !taken_.insert(Lower(group.slug) + "/").second; ++n) {
    group.slug = base + "-" + std::to_string(n);
  }
  groups->push_back(std::move(group));
  return group_of_[key] = groups->size() - 1;
}

// Every call claims a new name, so asking twice for one file gives two stems; call it once a
// piece.
std::string SiteNames::StemOf(const GalleryGroup& group, const std::string& file_name) {
  std::string base = SiteName(file_name);
  // A stem ending in .thumb would share its picture's name with another's thumbnail.
  if (EndsWith(Lower(base), ".thumb")) base += '_';
  const std::string folder = "pieces/" + group.slug + "/";
  std::string name = base;
  for (int n = 2; !taken_.insert(Lower(folder + name)).second; ++n) {
    name = base + "-" + std::to_string(n);
  }
  return folder + name;
}

// The piece's label and file_name must be set before the call, as they go into the report and
// stand in for a missing title. If the report cannot be parsed, info is left empty and the
// fallbacks below fill the title and the format.
void DescribePiece(const ArtItem& item, std::string_view bytes, const HostOptions& options,
                   GalleryPiece* piece) {
  // The fields are --info's, as its JSON gives them.
  FileInfoRecord record;
  DescribeBytes(item, bytes, options, &record);
  record.label = piece->label;
  if (!ParseJson(InfoJson(record), &piece->info)) piece->info = JsonValue();
  const JsonValue* sauce = piece->info.Get("sauce");
  if (sauce) {
    piece->title = sauce->String("title");
    piece->author = sauce->String("author");
    piece->group = sauce->String("group");
    piece->date = sauce->String("date");
  }
  if (piece->title.empty()) piece->title = piece->file_name;
  if (const JsonValue* shown = piece->info.Get("shown")) {
    const JsonValue* width = shown->Get("picture_cell_width");
    if (width && width->kind == JsonValue::Kind::kNumber) {
      piece->cell_width = std::atoi(width->text.c_str());
    }
    // A canvas's format; text by its SAUCE file type (ANSi, ASCII, ANSiMation...).
    piece->format = shown->String("format");
  }
  if (piece->format.empty() || piece->format == "text") {
    const std::string type = sauce ? sauce->String("file_type_name") : std::string();
    piece->format = type.empty() ? "ANSI" : type;
  }
}

// Any option that changes the pictures has to be added here, or the hash stays the same when it
// changes. The spaces between the numbers keep 1, 12 apart from 11, 2.
std::string SettingsHash(const HostOptions& o) {
  std::string text = std::string("version ") + ANSISCOPE_VERSION;
  for (int v : {static_cast<int>(o.adapter), o.cell_width, static_cast<int>(o.ice),
                static_cast<int>(o.aspect), static_cast<int>(o.newline), o.finish_music ? 1 : 0,
                o.scale, o.thumbnail_width, o.png_level, o.text_mode.automatic ? 1 : 0,
                o.text_mode.columns, o.text_mode.rows, o.text_mode.height, o.codepage}) {
    text += " " + std::to_string(v);
  }
  text += " timeout " + std::to_string(o.timeout_ms) + " font " + o.font_path;
  for (const ScriptedKey& key : o.keys) {
    text += " key " + std::to_string(key.tick) + ":" + std::to_string(key.is_break) + ":" +
            std::to_string(key.word);
  }
  return Sha256Hex(text);
}

// Returns the reason why the site's folder and an operand cannot be used together, or an empty
// string when none is found.
std::string Entangled(std::string site, const std::vector<std::string>& operands) {
  while (site.size() > 1 && site.back() == '/') site.pop_back();
  struct stat site_st;
  const bool exists = ::stat(site.c_str(), &site_st) == 0;
  // Where the site is, or the folder it will be made in.
  const size_t slash = site.rfind('/');
  // For a site not made yet, "out/new" gives "out", "new" gives "." and "/new" gives "/".
  const std::string from = exists                       ? site
                           : slash == std::string::npos ? "."
                           : slash == 0                 ? "/"
                                                        : site.substr(0, slash);
  for (const std::string& operand : operands) {
    struct stat st;
    if (operand == "-" || ::stat(operand.c_str(), &st) != 0) continue;
    const std::string shown = HarmlessText(operand);
    // The climb starts at the operand itself, so an operand that is the site's folder is caught
    // here too.
    if (exists &&
        AnyFolderUp(operand, [&](const std::string& up) { return SameFileAs(up, site_st); })) {
      return shown + " is inside the gallery's folder: it would be overwritten";
    }
    if (S_ISDIR(st.st_mode) &&
        AnyFolderUp(from, [&](const std::string& up) { return SameFileAs(up, st); })) {
      return "the gallery's folder is inside " + shown + ": its files would be read as art";
    }
  }
  return {};
}

// Leaves both at 0 when the file cannot be opened, is itself a link, or has fewer than 24 bytes.
void PngSize(const std::string& path, int* width, int* height) {
  *width = *height = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  uint8_t head[24];
  if (::pread(fd, head, sizeof head, 0) == 24) {
    // PNG stores the width at byte 16 and the height at byte 20, highest byte first: 0, 0, 2, 128
    // is 640.
    auto be32 = [&head](int at) {
      return static_cast<int>(static_cast<uint32_t>(head[at]) << 24 | head[at + 1] << 16 |
                              head[at + 2] << 8 | head[at + 3]);
    };
    *width = be32(16);
    *height = be32(20);
  }
  ::close(fd);
}

}  // namespace ansiscope

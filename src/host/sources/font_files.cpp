/*
 * Finds, reads and parses fonts, and keeps the ones already loaded. ReadFontFile turns a path into
 * uncompressed bytes, trying a plain read first and using zlib only for gzip data; the loading
 * functions choose the path, pass the bytes to a parser and check the glyph height. FontLibrary
 * puts a locked cache over LoadFontFor, and the FontSource functions wrap a library in a callback
 * that shares its ownership.
 */
#include "host/sources/font_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "host/sources/file_read.h"
#include "render/cp437.h"

namespace ansiscope {

namespace {

// No font file comes near this; it keeps a wrong path from filling memory.
constexpr size_t kMaxFontFileBytes = 8u << 20;

// A font that is not compressed (no gzip magic) read whole into *data: true when it was
// (or when reading failed, with *error said); false, with the file back at its start,
// when it is compressed.
bool ReadPlainFont(int fd, const struct stat& st, const std::string& path, std::string* data,
                   std::string* error) {
  // ReadFontFile takes a true result with an empty error as success, so text left by an earlier
  // call must go.
  error->clear();
  if (!ReadWholeFd(fd, static_cast<size_t>(st.st_size), kMaxFontFileBytes, data)) {
    *error =
        HarmlessText(path) + (errno == EFBIG ? ": too large for a font" : ": cannot read the font");
    return true;
  }
  const bool gzip = data->size() >= 2 && static_cast<uint8_t>((*data)[0]) == 0x1F &&
                    static_cast<uint8_t>((*data)[1]) == 0x8B;
  if (!gzip) return true;
  // gzdopen reads from the descriptor's current position, which the plain read has left at the
  // end.
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    *error = HarmlessText(path) + ": cannot read the font";
    return true;
  }
  return false;
}

// gzread passes files that are not compressed through unchanged. Only a regular file is
// read: a FIFO is opened without waiting for a writer, and refused.
bool ReadFontFile(const std::string& path, std::string* data, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = HarmlessText(path) + ": cannot open: " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = HarmlessText(path) + ": not a regular file, so not a font";
    return false;
  }
  if (ReadPlainFont(fd, st, path, data, error)) {
    ::close(fd);
    return error->empty();
  }
  // From here the descriptor belongs to the gzFile and gzclose closes it; only when gzdopen fails
  // must it be closed by hand.
  gzFile file = gzdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    *error = HarmlessText(path) + ": cannot open: " + std::strerror(errno);
    return false;
  }
  data->clear();
  // The file's own size, which an uncompressed font keeps: no growing and copying.
  data->reserve(std::min(static_cast<size_t>(st.st_size), kMaxFontFileBytes));
  char buffer[16384];
  for (;;) {
    int n = gzread(file, buffer, sizeof buffer);
    if (n < 0) {
      gzclose(file);
      *error = HarmlessText(path) + ": cannot read the font";
      return false;
    }
    if (n == 0) break;
    data->append(buffer, static_cast<size_t>(n));
    // The limit counts decompressed bytes, since a small gzip file can expand to far more than its
    // own size. It is checked after each buffer, so data passes it by at most 16 KiB.
    if (data->size() > kMaxFontFileBytes) {
      gzclose(file);
      *error = HarmlessText(path) + ": too large for a font";
      return false;
    }
  }
  gzclose(file);
  return true;
}

// Only the height is compared with the choice; its code page is not looked at, so a user's font
// serves any code page.
bool LoadUserFont(const FontChoice& choice, const std::string& font_path, Font* font,
                  std::string* error) {
  std::string data;
  if (!ReadFontFile(font_path, &data, error)) return false;
  if (!ParseFontFile(data, font, error)) {
    *error = HarmlessText(font_path) + ": " + *error;
    return false;
  }
  // Here *font is already filled in, so a caller must go by the result: a 14-line font for a
  // 16-line choice is parsed and then refused.
  if (font->height != choice.height) {
    *error = HarmlessText(font_path) + ": the font's glyphs are " + std::to_string(font->height) +
             " lines high; the text mode's cells are " + std::to_string(choice.height) +
             " (--text-mode)";
    return false;
  }
  font->source = font_path;
  return true;
}

}  // namespace

bool ProbeFontFile(const std::string& font_path, int* height, std::string* error) {
  std::string data;
  Font font;
  if (!ReadFontFile(font_path, &data, error)) return false;
  if (!ParseFontFile(data, &font, error)) {
    *error = HarmlessText(font_path) + ": " + *error;
    return false;
  }
  *height = font.height;
  return true;
}

bool LoadFontFor(const FontChoice& choice, const std::string& font_path, Font* font,
                 std::string* error) {
  return LoadFontFrom(choice, font_path, kVgaBiosPath, kConsoleFontDir, font, error);
}

bool LoadFont(const std::string& font_path, Font* font, std::string* error) {
  return LoadFontFor(FontChoice{}, font_path, font, error);
}

// The first source that applies decides. A user's font that fails is an error and does not fall
// back to the system's fonts, and code page 437 never reaches the table of console-data fonts.
bool LoadFontFrom(const FontChoice& choice, const std::string& font_path,
                  const std::string& vga_bios_path, const std::string& console_font_dir, Font* font,
                  std::string* error) {
  if (!font_path.empty()) return LoadUserFont(choice, font_path, font, error);
  std::string data;
  std::string ignored;
  if (choice.codepage == 437) {
    // A missing file or a table without this height is no error yet, so its message goes to
    // ignored and the console font is tried next.
    if (ReadFontFile(vga_bios_path, &data, &ignored) &&
        FindVgaFontTable(data, font, choice.height)) {
      font->source = vga_bios_path;
      return true;
    }
    const std::string console_font = console_font_dir + "/default8x16.psf.gz";
    // This file holds one height only, so other heights go straight to the error. The parsed
    // height is checked as well, because the file's content may differ from its name.
    if (choice.height == kGlyphHeight && ReadFontFile(console_font, &data, &ignored) &&
        ParsePsfFont(data, font, &ignored) && font->height == kGlyphHeight) {
      font->source = console_font;
      return true;
    }
    *error = "no CP437 font of " + std::to_string(choice.height) +
             " lines for the picture: install Debian's vgabios package (apt-get install "
             "vgabios), or give one with --font=PATH";
    return false;
  }
  const CodePageFont* file = FindCodePageFont(choice.codepage, choice.height);
  if (!file) {
    *error = "no font of code page " + std::to_string(choice.codepage) + " in " +
             std::to_string(choice.height) + " lines";
    return false;
  }
  const std::string path = console_font_dir + "/" + file->file;
  // A .cp file holds several heights, so its parser is told which one to take; a PSF file brings
  // its own height, which is compared after parsing.
  const bool cp_file = std::string(file->file).ends_with(".cp");
  if (!ReadFontFile(path, &data, error) ||
      !(cp_file ? ParseCodePageFile(data, choice.height, font, error)
                : ParsePsfFont(data, font, error, false)) ||
      font->height != choice.height) {
    *error = "no font of code page " + std::to_string(choice.codepage) +
             ": install Debian's console-data package (apt-get install console-data)";
    return false;
  }
  font->source = path;
  return true;
}

// Each choice's font, loaded once (runs side by side wait for the first); a font stays
// where it is once loaded, so the pointers handed out stay good.
struct FontLibrary::Loaded {
  // Entries are held by pointer so that growth of the vector moves the pointers and not the fonts
  // that callers already point to.
  struct Entry {
    FontChoice choice;
    bool ok = false;
    std::string error;
    Font font;
  };
  // Guards entries and also the loading of a new one.
  std::mutex mutex;
  std::vector<std::unique_ptr<Entry>> entries;
};

FontLibrary::FontLibrary(std::string font_path)
    : font_path_(std::move(font_path)), loaded_(std::make_unique<Loaded>()) {}

// Defined here, where Loaded is complete, as the unique_ptr needs for deleting it.
FontLibrary::~FontLibrary() = default;

// The lock is held while a font loads, so a second thread asking for the same choice finds the
// finished entry. Failures are kept too: a choice that failed gives the same error each time and
// is not tried again.
const Font* FontLibrary::Get(const FontChoice& choice, std::string* error) {
  std::lock_guard lock(loaded_->mutex);
  Loaded::Entry* entry = nullptr;
  for (auto& e : loaded_->entries) {
    // At most one entry matches, since one is added only when none did.
    if (e->choice == choice) entry = e.get();
  }
  if (!entry) {
    loaded_->entries.push_back(std::make_unique<Loaded::Entry>());
    entry = loaded_->entries.back().get();
    entry->choice = choice;
    entry->ok = LoadFontFor(choice, font_path_, &entry->font, &entry->error);
  }
  if (entry->ok) return &entry->font;
  *error = entry->error;
  return nullptr;
}

// The callback holds a share of the library, so the font pointers it returns stay valid at least
// as long as the callback exists.
FontSource FontSourceFor(std::shared_ptr<FontLibrary> library, const FontChoice& choice) {
  return [library = std::move(library), choice](std::string* error) -> const Font* {
    return library->Get(choice, error);
  };
}

// Nothing is read here; the font loads at the first call of the source.
FontSource MakeFontSource(std::string font_path) {
  return FontSourceFor(std::make_shared<FontLibrary>(std::move(font_path)), FontChoice{});
}

}  // namespace ansiscope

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

#include "render/cp437.h"

namespace ansiscope {

namespace {

// No font file comes near this; it keeps a wrong path from filling memory.
constexpr size_t kMaxFontFileBytes = 8u << 20;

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
    if (data->size() > kMaxFontFileBytes) {
      gzclose(file);
      *error = HarmlessText(path) + ": too large for a font";
      return false;
    }
  }
  gzclose(file);
  return true;
}

}  // namespace

bool LoadFont(const std::string& font_path, Font* font, std::string* error) {
  return LoadFontFrom(font_path, kVgaBiosPath, kConsoleFontPath, font, error);
}

bool LoadFontFrom(const std::string& font_path, const std::string& vga_bios_path,
                  const std::string& console_font_path, Font* font, std::string* error) {
  std::string data;
  if (!font_path.empty()) {
    if (!ReadFontFile(font_path, &data, error)) return false;
    if (!ParseFontFile(data, font, error)) {
      *error = HarmlessText(font_path) + ": " + *error;
      return false;
    }
    font->source = font_path;
    return true;
  }
  std::string ignored;
  if (ReadFontFile(vga_bios_path, &data, &ignored) && FindVgaFontTable(data, font)) {
    font->source = vga_bios_path;
    return true;
  }
  if (ReadFontFile(console_font_path, &data, &ignored) && ParsePsfFont(data, font, &ignored)) {
    font->source = console_font_path;
    return true;
  }
  *error =
      "no CP437 font for the picture: install Debian's vgabios package (apt-get install "
      "vgabios), or give one with --font=PATH";
  return false;
}

FontSource MakeFontSource(std::string font_path) {
  struct Loaded {
    std::once_flag once;  // runs side by side share one font
    bool ok = false;
    std::string error;
    Font font;
  };
  auto loaded = std::make_shared<Loaded>();
  return [loaded, font_path = std::move(font_path)](std::string* error) -> const Font* {
    std::call_once(loaded->once,
                   [&] { loaded->ok = LoadFont(font_path, &loaded->font, &loaded->error); });
    if (loaded->ok) return &loaded->font;
    *error = loaded->error;
    return nullptr;
  };
}

}  // namespace ansiscope

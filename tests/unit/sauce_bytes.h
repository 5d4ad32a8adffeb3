// SAUCE records as tests need them: every field settable, the rest as an art editor would
// leave them, in the record's 128-byte layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ansiscope::testing {

struct SauceFields {
  std::string version = "00";
  std::string title = "";   // space-padded to 35 bytes
  std::string author = "";  // to 20
  std::string group = "";   // to 20
  std::string date = "";    // CCYYMMDD, to 8
  uint32_t file_size = 0;
  uint8_t data_type = 1;  // character
  uint8_t file_type = 1;  // ANSi
  uint16_t tinfo1 = 80, tinfo2 = 25, tinfo3 = 0, tinfo4 = 0;
  uint8_t comment_lines = 0;
  uint8_t flags = 0;
  std::string font = "";  // TInfoS, NUL-padded to 22
};

// The 128 bytes of the record.
inline std::string SauceBytes(const SauceFields& f) {
  std::string r = "SAUCE" + (f.version + "  ").substr(0, 2);
  auto text = [&r](const std::string& value, size_t n, char pad) {
    r += (value + std::string(n, pad)).substr(0, n);
  };
  auto number = [&r](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) r += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  text(f.title, 35, ' ');
  text(f.author, 20, ' ');
  text(f.group, 20, ' ');
  text(f.date, 8, ' ');
  number(f.file_size, 4);
  number(f.data_type, 1);
  number(f.file_type, 1);
  number(f.tinfo1, 2);
  number(f.tinfo2, 2);
  number(f.tinfo3, 2);
  number(f.tinfo4, 2);
  number(f.comment_lines, 1);
  number(f.flags, 1);
  text(f.font, 22, '\0');
  return r;
}

// A file: its data, Ctrl-Z, the comment block when there are lines (each padded to 64),
// and the record (whose comment count is the lines' unless set).
inline std::string WithSauce(const std::string& data, SauceFields f,
                             const std::vector<std::string>& comments = {}) {
  std::string block;
  if (!comments.empty()) {
    block = "COMNT";
    for (const std::string& line : comments) block += (line + std::string(64, ' ')).substr(0, 64);
    if (f.comment_lines == 0) f.comment_lines = static_cast<uint8_t>(comments.size());
  }
  return data + "\x1a" + block + SauceBytes(f);
}

}  // namespace ansiscope::testing

// CP437, the PC's character set, as Unicode text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ansiscope {

extern const uint16_t kCp437ToUnicode[256];
size_t AppendUtf8(std::string& out, uint32_t code_point);
void AppendCp437(std::string& out, uint8_t c);

// Text from outside (a file name, a member's name) made harmless for a terminal: valid
// UTF-8 stays, except control characters (C0, DEL, C1), which become '?' as every byte of
// invalid UTF-8 does. No byte of it can start an escape sequence.
std::string HarmlessText(std::string_view text);

}  // namespace ansiscope

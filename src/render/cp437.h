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

// Text from outside (a file name, a member's name) made harmless for a terminal: every
// byte a terminal would act on is replaced by `replacement`: C0 controls, DEL, and C1
// controls (as UTF-8 U+0080..U+009F or as stray bytes 80h..9Fh). Other bytes, valid UTF-8
// or not, stay.
std::string HarmlessText(std::string_view text, char replacement = '?');
// The length of the well-formed UTF-8 sequence at text[i] (0 when there is none: overlong,
// a surrogate, past Unicode, cut short) and its code point.
size_t Utf8Sequence(std::string_view text, size_t i, uint32_t* code_point);

}  // namespace ansiscope

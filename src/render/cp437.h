// CP437, the PC's character set, as Unicode text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ansiscope {

extern const uint16_t kCp437ToUnicode[256];
size_t AppendUtf8(std::string& out, uint32_t code_point);
void AppendCp437(std::string& out, uint8_t c);

}  // namespace ansiscope

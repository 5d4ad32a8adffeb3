// The text of the DOS code pages whose glyphs ansiscope draws (CP437's own, and 737, 850,
// 857, 865 and 866 from console-data): for a terminal that shows a screen as text, each
// character as the Unicode of the glyph the PC showed.
#pragma once

#include <cstdint>

namespace ansiscope {

// The Unicode of each of the code page's 256 characters; CP437's (kCp437ToUnicode) for 437
// and for a page without glyphs of its own, which is shown with CP437's.
const uint16_t* CodePageToUnicode(int codepage);

}  // namespace ansiscope

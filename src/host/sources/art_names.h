// Names of art files: what makes a file art, and the forms of its name that are safe to
// print or to put in a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "render/cp437.h"

namespace ansiscope {

// One path component fit for an output name: harmless with '_', no '/' or '\', and never
// empty, "." or "..".
std::string SafeNamePart(std::string_view component);

// The last non-empty component of a path ("a/b/" gives "b"); empty for "" and "/".
std::string_view LastComponent(std::string_view path);

// A file name without its extension ("x.tar.ans" gives "x.tar"); a name whose only dot
// leads it (".nfo") is all stem.
std::string_view StemOf(std::string_view file_name);

// True for the extensions art is kept under: .ans .asc .ice .nfo .diz .txt .bin .xb .adf
// .idf .pcb .avt .tnd, in any case.
bool HasArtExtension(std::string_view file_name);

// Whether a file of a folder or a pack is art to show: its extension, a SAUCE record of art
// at the end of tail (its last bytes), or a format that head (its first bytes) shows.
bool IsArtFile(std::string_view file_name, std::string_view head, std::string_view tail);

// True when tail (a file's last bytes) ends in a SAUCE record of character, binary text or
// XBin data.
bool SauceMarksArt(std::string_view tail);

// True when the bytes open as a ZIP pack: a local file header, or the end record of an
// empty one.
bool IsZipSignature(const uint8_t* bytes, size_t n);

// A name stored in a pack as UTF-8, or failing that as CP437 (the DOS packers' code page)
// converted to UTF-8.
std::string PackNameAsUtf8(std::string_view stored);

}  // namespace ansiscope

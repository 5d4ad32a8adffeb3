// The files every gallery holds once, whatever its pieces: the style sheet, the index's
// filter and the piece pages' script (plain JavaScript, no framework, nothing from the
// network), and the script form of the web player's module for pages opened from disk.
#pragma once

#include <string>
#include <string_view>

namespace ansiscope {

const char* GalleryStyle();        // gallery.css
const char* GalleryIndexScript();  // gallery.js
const char* GalleryPieceScript();  // gallery-piece.js
// player/ansiscope.wasm.js: the module's bytes as a script, which a page opened from disk
// can load where it cannot fetch the .wasm file.
std::string WasmScript(std::string_view wasm);

}  // namespace ansiscope

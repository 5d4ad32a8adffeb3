// --gallery=DIR: the FILE operands (packs, folders, files) as a static web site in DIR. An
// index of thumbnails with each piece's SAUCE fields, grouped by pack or folder in operand
// order, in pages of a bounded size with a filter over every piece; a page a piece with its
// whole picture, its SAUCE record as --info reports it, its bytes to download and the live
// player where the web build is there. The pictures are drawn by the run loop (side by side
// with --jobs), only for the pieces whose bytes changed since the last run (a content hash
// recorded in DIR); pages are written only where their bytes change, and the files of
// pieces that are gone are removed.
#pragma once

#include "host/options/options.h"

namespace ansiscope {

// The process's exit code: 0 when every piece has its pictures; 1 when some could not be
// drawn or were refused; 64 when DIR cannot be a gallery; 74 when the site cannot be
// written; 128 + N after signal N.
int MakeGallery(const HostOptions& options);

}  // namespace ansiscope

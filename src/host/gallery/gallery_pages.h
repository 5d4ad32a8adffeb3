// The gallery's pages, as text: the index in pages of a bounded size, the data its filter
// searches, and a page a piece. Everything taken from a file (names, SAUCE texts, the
// --info report) is escaped for HTML or JSON here; links are made from the site's own safe
// names alone, so nothing a file holds becomes markup, a link's scheme or a script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/gallery/json_value.h"

namespace ansiscope {

// A pack or a folder of the operands (or the plain files among them), in operand order.
struct GalleryGroup {
  std::string name;            // as shown, UTF-8
  std::string slug;            // its folder under pieces/
  std::vector<size_t> pieces;  // into GallerySite::pieces, in order
};

struct GalleryPiece {
  size_t group_index = 0;
  // pieces/GROUP/NAME: the piece's files add .html, .png, .thumb.png and .orig (its bytes).
  std::string stem;
  std::string file_name;  // as shown and as downloaded, UTF-8
  std::string label;      // where it is among the operands ("pack/dir/x.ans"), UTF-8
  uint64_t bytes = 0;
  std::string hash;
  JsonValue info;  // what --info --info=json says of it
  std::string title, author, group, date, format;
  int cell_width = 8;    // of its picture, and of the player beside it
  bool picture = false;  // its pictures are in the site
  int full_width = 0, full_height = 0, thumb_width = 0, thumb_height = 0;
};

struct GallerySite {
  std::vector<GalleryGroup> groups;
  std::vector<GalleryPiece> pieces;  // as the operands gave them (some perhaps left out)
  std::vector<size_t> order;         // the pieces in the site, group after group
  bool player = false;               // the web player's files are in the site
  std::string player_attributes;     // options for every player (" adapter=\"ega\"")
};

inline constexpr size_t kPiecesPerIndexPage = 200;
// The most of a piece's bytes its page holds for the player; a larger piece's player reads
// its .orig file (over http only).
inline constexpr size_t kPlayerEmbedBytes = 4 << 20;

size_t IndexPageCount(const GallerySite& site);
// "index.html" for the first page (0), then "index-2.html", ...
std::string IndexPageName(size_t page);
std::string IndexPage(const GallerySite& site, size_t page);
// gallery-data.js: every piece's fields for the filter, loaded when it is first used.
std::string IndexData(const GallerySite& site);
// The page of the piece at position in the site's order; bytes: the piece's own.
std::string PiecePage(const GallerySite& site, size_t position, std::string_view bytes);

// Text for HTML, in elements and in quoted attributes: & < > " ' escaped, invalid UTF-8
// replaced.
std::string HtmlText(std::string_view text);
// Text as it may be shown: valid UTF-8 (U+FFFD for what is not), no control characters.
std::string ShownText(std::string_view text);
std::string Base64(std::string_view bytes);

}  // namespace ansiscope

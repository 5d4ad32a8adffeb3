/*
 * Builds the gallery's HTML pages and its filter data as strings, without touching a file.
 * IndexPage and PiecePage reach the pieces through site.order, whose entries index site.pieces, so
 * a position here is a place in that order and not an index into the pieces. Titles, names and
 * report texts go through HtmlText or ScriptString on their way out, both of which start with
 * ShownText; stems and player_attributes go in as they are and must already be fit for an
 * attribute or a tag.
 */
#include "host/gallery/gallery_pages.h"

#include "host/plan/file_info.h"
#include "render/cp437.h"

namespace ansiscope {

namespace {

// This is markup and goes into the page as it stands; HtmlText would show its code tags as text.
const char* const kNoPlayer =
    "The live player is not in this gallery: build it with <code>make web</code>, then make "
    "the gallery again.";

std::string Number(uint64_t n) {
  return std::to_string(n);
}

// Text for a JSON string inside a script: quotes included, and nothing that could end the
// script or start markup.
std::string ScriptString(std::string_view text) {
  return JsonString(ShownText(text), true);
}

// Takes the title unescaped and escapes it here. The root is the way from the page back to the
// site's folder: empty for an index page, "../../" for a piece page, which lies two folders down.
// The empty data: icon keeps a browser from asking for a favicon.
std::string Head(const std::string& title, const std::string& root) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<link rel=\"icon\" href=\"data:,\">\n<title>" +
         HtmlText(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + root +
         "gallery.css\">\n</head>\n";
}

// The fields under a thumbnail or a title: author, group, date and format, those there are.
std::string Byline(const GalleryPiece& p) {
  std::string out;
  auto field = [&out](const char* kind, const std::string& text) {
    if (text.empty()) return;
    out += "<span class=\"" + std::string(kind) + "\">" + HtmlText(text) + "</span> ";
  };
  field("author", p.author);
  field("group", p.group);
  field("date", p.date);
  field("format", p.format);
  // Every field ends in a space to part it from the next, so the last one leaves a space too many.
  if (!out.empty()) out.pop_back();
  return out;
}

// The current page counts from 0 and the numbers shown from 1. A single page needs no links, so
// the result is then empty and callers can add it unconditionally.
std::string PageLinks(const GallerySite& site, size_t current) {
  const size_t pages = IndexPageCount(site);
  if (pages < 2) return {};
  std::string out = "<nav class=\"pages\">Pages:";
  for (size_t p = 0; p < pages; ++p) {
    out += p == current ? " <b>" + Number(p + 1) + "</b>"
                        : " <a href=\"" + IndexPageName(p) + "\">" + Number(p + 1) + "</a>";
  }
  return out + "</nav>\n";
}

std::string Thumbnail(const GalleryPiece& p, const std::string& root) {
  const std::string href = root + p.stem + ".html";
  std::string out = "<li class=\"piece\"><a class=\"thumb\" href=\"" + href + "\">";
  if (p.picture) {
    // The size in the tag lets the browser keep the room free before a lazy picture loads, so the
    // list does not jump.
    out += "<img src=\"" + root + p.stem + ".thumb.png\" width=\"" + Number(p.thumb_width) +
           "\" height=\"" + Number(p.thumb_height) + "\" loading=\"lazy\" alt=\"\">";
  } else {
    out += "<span class=\"no-picture\">no picture</span>";
  }
  out += "</a><a class=\"title\" href=\"" + href + "\">" + HtmlText(p.title) + "</a>";
  const std::string byline = Byline(p);
  if (!byline.empty()) out += "<span class=\"byline\">" + byline + "</span>";
  return out + "</li>\n";
}

// One value of the --info report as text.
std::string InfoValue(const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::kNull:
      return "\u2013";
    case JsonValue::Kind::kBool:
      return v.flag ? "yes" : "no";
    case JsonValue::Kind::kNumber:
    case JsonValue::Kind::kString:
      return v.text;
    case JsonValue::Kind::kArray: {
      std::string out;
      for (const JsonValue& item : v.items) out += (out.empty() ? "" : ", ") + InfoValue(item);
      return out;
    }
    case JsonValue::Kind::kObject:
      // An object has no one-line form and gives an empty text; InfoRows leaves out members that
      // are objects before it asks for their value.
      break;
  }
  return {};
}

// The members of one object of the report as rows, but those listed apart.
std::string InfoRows(const JsonValue& object, std::string_view skip) {
  std::string out;
  for (const auto& [name, value] : object.members) {
    if (name == skip || value.kind == JsonValue::Kind::kObject) continue;
    std::string shown = name;
    // Member names become headings by this change alone: "file_type_name" is shown as "file type
    // name".
    for (char& c : shown) c = c == '_' ? ' ' : c;
    out += "<tr><th>" + HtmlText(shown) + "</th><td>" + HtmlText(InfoValue(value)) + "</td></tr>\n";
  }
  return out;
}

// The SAUCE record, its comments, its problems and how the piece is shown.
std::string InfoSection(const GalleryPiece& p) {
  std::string out = "<section id=\"sauce\">\n<h2>SAUCE</h2>\n";
  const JsonValue* sauce = p.info.Get("sauce");
  if (sauce && sauce->kind == JsonValue::Kind::kObject) {
    // The comments are kept out of the table because they get a block of their own below, where
    // their line breaks survive.
    out += "<table>\n" + InfoRows(*sauce, "comments") + "</table>\n";
    const JsonValue* comments = sauce->Get("comments");
    if (comments && !comments->items.empty()) {
      out += "<h3>Comments</h3>\n<pre id=\"comments\">";
      for (const JsonValue& line : comments->items) out += HtmlText(line.text) + "\n";
      out += "</pre>\n";
    }
  } else {
    out += "<p>No SAUCE record.</p>\n";
  }
  const JsonValue* problems = p.info.Get("problems");
  if (problems && !problems->items.empty()) {
    out += "<h3>Problems</h3>\n<ul id=\"problems\">\n";
    for (const JsonValue& line : problems->items) out += "<li>" + HtmlText(line.text) + "</li>\n";
    out += "</ul>\n";
  }
  const JsonValue* shown = p.info.Get("shown");
  if (shown && shown->kind == JsonValue::Kind::kObject) {
    out += "<h3>Shown with</h3>\n<table>\n" + InfoRows(*shown, "") + "</table>\n";
  }
  return out + "</section>\n";
}

// Links to the neighbour at a position, which must be inside site.order. The arrow stands on the
// side the link leads to, and the address climbs from pieces/GROUP/ to the site's folder because a
// stem starts there.
std::string PieceLink(const GallerySite& site, size_t position, const char* id, const char* rel,
                      bool before) {
  const GalleryPiece& p = site.pieces[site.order[position]];
  const std::string text = HtmlText(p.title);
  return "<a id=\"" + std::string(id) + "\" rel=\"" + rel + "\" href=\"../../" + p.stem +
         ".html\">" + (before ? "\u2190 " + text : text + " \u2192") + "</a>";
}

std::string PlayerSection(const GallerySite& site, const GalleryPiece& p, std::string_view bytes) {
  if (!site.player) return "<p id=\"no-player\">" + std::string(kNoPlayer) + "</p>\n";
  // The page and the piece's other files share a folder, so the last part of the stem is enough to
  // link them.
  const std::string name = p.stem.substr(p.stem.rfind('/') + 1);
  std::string out = "<div class=\"player\"><ansi-scope id=\"player\" autoplay cell-width=\"" +
                    Number(p.cell_width) + "\"" + site.player_attributes;
  // This test and the one below are exact opposites, so the player gets its bytes in one way only.
  // A piece of exactly 4194304 bytes is still embedded, as 5592408 characters of Base64; one byte
  // more and the player is pointed to the .orig file.
  if (bytes.size() > kPlayerEmbedBytes) out += " data-src=\"" + name + ".orig\"";
  out += "></ansi-scope></div>\n";
  if (bytes.size() <= kPlayerEmbedBytes) {
    // Base64 holds no '<': the script element cannot be ended early.
    out += "<script type=\"application/octet-stream\" id=\"piece-bytes\">" + Base64(bytes) +
           "</script>\n";
  }
  return out;
}

}  // namespace

std::string ShownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = static_cast<uint8_t>(text[i]);
    // ASCII is its own code point; for anything else Utf8Sequence gives the length and sets cp,
    // with 0 for a sequence it does not accept.
    size_t n = cp < 0x80 ? 1 : Utf8Sequence(text, i, &cp);
    if (n == 0) {
      // Only one byte is given up, so reading goes on at the very next byte and valid text after a
      // bad byte is kept.
      cp = 0xFFFD;
      n = 1;
    }
    // Tabs and line breaks count as controls here as well, so the result is a single line.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) cp = 0xFFFD;
    AppendUtf8(out, cp);
    i += n;
  }
  return out;
}

// Works byte by byte, which is sound because no byte of a longer UTF-8 sequence equals an ASCII
// character. Apply it once only: a second pass would turn "&amp;" into "&amp;amp;".
std::string HtmlText(std::string_view text) {
  std::string out;
  for (char c : ShownText(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Base64(std::string_view bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    // The cast to uint8_t comes first because char may be signed, and a negative value would spill
    // ones over the higher bits.
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (n > 1) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    if (n > 2) v |= static_cast<uint8_t>(bytes[i + 2]);
    // Three bytes make 24 bits and so four digits of 6 bits. The single byte 0x41 gives v =
    // 0x410000, digits 16 and 16, then two pads: "QQ==".
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += n > 1 ? kDigits[(v >> 6) & 63] : '=';
    out += n > 2 ? kDigits[v & 63] : '=';
  }
  return out;
}

// Rounds up, so 400 pieces make 2 pages and 401 make 3. An empty gallery still has one page, so
// that index.html exists.
size_t IndexPageCount(const GallerySite& site) {
  return site.order.empty() ? 1
                            : (site.order.size() + kPiecesPerIndexPage - 1) / kPiecesPerIndexPage;
}

std::string IndexPageName(size_t page) {
  return page == 0 ? "index.html" : "index-" + Number(page + 1) + ".html";
}

std::string IndexPage(const GallerySite& site, size_t page) {
  const size_t pages = IndexPageCount(site);
  std::string title = "ansiscope gallery";
  if (pages > 1) title += ", page " + Number(page + 1) + " of " + Number(pages);
  std::string out =
      Head(title, "") + "<body class=\"index\">\n<header>\n<h1>ansiscope gallery</h1>\n";
  size_t groups = 0;
  // Groups whose pieces were all left out of the site are not counted.
  for (const GalleryGroup& group : site.groups) groups += group.pieces.empty() ? 0 : 1;
  out += "<p id=\"summary\">" + Number(site.order.size()) +
         (site.order.size() == 1 ? " piece" : " pieces") + " in " + Number(groups) +
         (groups == 1 ? " pack or folder" : " packs and folders") + "</p>\n";
  out +=
      "<input id=\"filter\" type=\"search\" autocomplete=\"off\" "
      "placeholder=\"Filter by title, author, group, date, format or name\" "
      "aria-label=\"Filter the pieces\">\n<p id=\"matches\" hidden></p>\n</header>\n";
  out += PageLinks(site, page) + "<main id=\"groups\">\n";
  const size_t first = page * kPiecesPerIndexPage;
  const size_t end = std::min(site.order.size(), first + kPiecesPerIndexPage);
  // No group has this index, so it means that no section is open. It starts afresh on each page: a
  // group that runs over a page's end gets its heading and id again on the next. Sections open and
  // close on a change of group, which relies on the order keeping a group's pieces together.
  size_t open_group = SIZE_MAX;
  for (size_t at = first; at < end; ++at) {
    const GalleryPiece& p = site.pieces[site.order[at]];
    if (p.group_index != open_group) {
      if (open_group != SIZE_MAX) out += "</ul>\n</section>\n";
      open_group = p.group_index;
      out += "<section class=\"group\" id=\"g" + Number(p.group_index) + "\">\n<h2>" +
             HtmlText(site.groups[p.group_index].name) + "</h2>\n<ul class=\"pieces\">\n";
    }
    out += Thumbnail(p, "");
  }
  if (open_group != SIZE_MAX) out += "</ul>\n</section>\n";
  out += "</main>\n<ul id=\"results\" class=\"pieces\" hidden></ul>\n" + PageLinks(site, page);
  return out + "<script src=\"gallery.js\"></script>\n</body>\n</html>\n";
}

// Writes a script that sets one global array, a row a piece. The values have no names, so their
// order is what the reading script depends on. The fourth is the piece's own group field, the
// eighth the name of the pack or folder it came from; a piece without a picture has 0,0 for its
// thumbnail's size.
std::string IndexData(const GallerySite& site) {
  std::string out = "window.ansiscopeGallery = [\n";
  for (size_t at = 0; at < site.order.size(); ++at) {
    const GalleryPiece& p = site.pieces[site.order[at]];
    out += "[" + ScriptString(p.stem) + "," + ScriptString(p.title) + "," + ScriptString(p.author) +
           "," + ScriptString(p.group) + "," + ScriptString(p.date) + "," + ScriptString(p.format) +
           "," + ScriptString(p.file_name) + "," + ScriptString(site.groups[p.group_index].name) +
           "," + (p.picture ? Number(p.thumb_width) + "," + Number(p.thumb_height) : "0,0") + "]" +
           (at + 1 < site.order.size() ? ",\n" : "\n");
  }
  return out + "];\n";
}

std::string PiecePage(const GallerySite& site, size_t position, std::string_view bytes) {
  const GalleryPiece& p = site.pieces[site.order[position]];
  const std::string name = p.stem.substr(p.stem.rfind('/') + 1);
  std::string out = Head(p.title + " \u2013 ansiscope gallery", "../../") +
                    "<body class=\"piece-page\">\n<nav class=\"links\">";
  // Leads to the index page that lists this very piece, at its group's section: position 450 gives
  // page 2, which is index-3.html. The fragment must match the id that IndexPage writes.
  out += "<a id=\"back\" rel=\"up\" href=\"../../" + IndexPageName(position / kPiecesPerIndexPage) +
         "#g" + Number(p.group_index) + "\">\u2191 " + HtmlText(site.groups[p.group_index].name) +
         "</a>";
  if (position > 0) out += " " + PieceLink(site, position - 1, "previous", "prev", true);
  if (position + 1 < site.order.size())
    out += " " + PieceLink(site, position + 1, "next", "next", false);
  out += "</nav>\n<header>\n<h1 id=\"title\">" + HtmlText(p.title) + "</h1>\n";
  const std::string byline = Byline(p);
  if (!byline.empty()) out += "<p class=\"byline\">" + byline + "</p>\n";
  out += "<p class=\"label\">" + HtmlText(p.label) + "</p>\n</header>\n";
  out += PlayerSection(site, p, bytes);
  if (p.picture) {
    out += "<figure><img id=\"picture\" src=\"" + name + ".png\" width=\"" + Number(p.full_width) +
           "\" height=\"" + Number(p.full_height) + "\" alt=\"" + HtmlText(p.title) +
           "\"></figure>\n";
  } else {
    out +=
        "<p id=\"no-picture\">The picture of this piece could not be made: see the "
        "messages of the run that made the gallery.</p>\n";
  }
  // The copy in the site has a cleaned name; the download attribute offers the file under its own
  // name again.
  out += "<p><a id=\"download\" href=\"" + name + ".orig\" download=\"" + HtmlText(p.file_name) +
         "\">Download " + HtmlText(p.file_name) + "</a> (" + Number(p.bytes) + " bytes)</p>\n";
  out += InfoSection(p);
  // Plain script elements run in document order, so the player's script comes before the page's
  // own.
  if (site.player) out += "<script src=\"../../player/ansiscope.js\"></script>\n";
  return out + "<script src=\"../../gallery-piece.js\"></script>\n</body>\n</html>\n";
}

}  // namespace ansiscope

/*
 * Reads and writes the gallery's record as plain text, one entry a line: a kind word, then its
 * fields split by spaces. ManifestText writes the settings, the pieces and the files, and
 * ParseManifest reads the fields of each line in the same order, so the two must change together.
 */
#include "host/gallery/gallery_manifest.h"

#include <sstream>

#include "host/gallery/site_folder.h"

namespace ansiscope {

namespace {

constexpr char kFirstLine[] = "ansiscope-gallery 1";

}  // namespace

bool ParseManifest(const std::string& text, GalleryManifest* manifest) {
  *manifest = GalleryManifest();
  std::istringstream lines(text);
  std::string line;
  // The whole line must match, so text in any other form is refused before a name is taken from
  // it.
  if (!std::getline(lines, line) || line != kFirstLine) return false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    // A name the site would not write is never taken: the files listed are removed later.
    if (kind == "settings") {
      manifest->settings = name;
    } else if (kind == "file" && SiteRelativePath(name)) {
      manifest->files.insert(name);
    } else if (kind == "piece" && SiteRelativePath(name)) {
      ManifestPiece p;
      int picture = 0;
      words >> p.hash >> picture >> p.full_width >> p.full_height >> p.thumb_width >>
          p.thumb_height;
      // A missing field or a word that is not a number fails the stream; only that piece is
      // dropped.
      if (!words) continue;
      p.picture = picture == 1;
      manifest->pieces[name] = p;
    }
  }
  return true;
}

std::string ManifestText(const GalleryManifest& manifest) {
  std::string out = std::string(kFirstLine) + "\nsettings " + manifest.settings + "\n";
  for (const auto& [stem, p] : manifest.pieces) {
    out += "piece " + stem + " " + p.hash + " " + (p.picture ? "1 " : "0 ") +
           std::to_string(p.full_width) + " " + std::to_string(p.full_height) + " " +
           std::to_string(p.thumb_width) + " " + std::to_string(p.thumb_height) + "\n";
  }
  for (const std::string& file : manifest.files) out += "file " + file + "\n";
  return out;
}

}  // namespace ansiscope

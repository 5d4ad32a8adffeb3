// What a gallery records in its folder for its next run: the settings its pictures were
// drawn with, each piece's content hash and pictures, and every file it wrote (the only
// files it ever removes).
#pragma once

#include <map>
#include <set>
#include <string>

namespace ansiscope {

inline constexpr char kManifestName[] = "ansiscope-gallery.txt";

struct ManifestPiece {
  std::string hash;  // of the settings and the piece's bytes
  bool picture = false;
  int full_width = 0, full_height = 0, thumb_width = 0, thumb_height = 0;
};

struct GalleryManifest {
  std::string settings;                         // hash of what the pictures depend on
  std::map<std::string, ManifestPiece> pieces;  // by the piece's stem in the site
  std::set<std::string> files;                  // relative to the site's folder
};

// False when text is not a gallery's manifest.
bool ParseManifest(const std::string& text, GalleryManifest* manifest);
std::string ManifestText(const GalleryManifest& manifest);

}  // namespace ansiscope

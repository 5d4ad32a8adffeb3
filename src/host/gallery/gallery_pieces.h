// What the gallery makes of each piece before it is drawn: where its files go in the site
// (safe names, one group a pack or folder), the fields --info's report gives it, its
// format, and what its pictures depend on; and whether a folder can hold the gallery of
// the operands at all.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/gallery/gallery_pages.h"
#include "host/options/options.h"
#include "host/sources/art_sources.h"

namespace ansiscope {

// A name for the site's files: letters, digits, '.', '-' and '_' (anything else one '_'),
// never led by '.', at most 60 bytes.
std::string SiteName(std::string_view text);

// The groups and the names of a site's pieces, given in operand order: the same items get
// the same names on every run.
class SiteNames {
 public:
  // The group of an item: its pack or folder (by operand), or the one group of plain files.
  size_t GroupOf(const ArtItem& item, std::vector<GalleryGroup>* groups);
  // pieces/GROUP/NAME for a file of the group, unlike every other in any case.
  std::string StemOf(const GalleryGroup& group, const std::string& file_name);

 private:
  std::map<std::pair<size_t, std::string>, size_t> group_of_;
  std::set<std::string> taken_;  // in lower case
};

// The fields of a piece from its bytes: title, author, group and date as --info's JSON
// gives them (the file's name when there is no title), the report itself, the picture's
// cell width and the format its loader finds.
void DescribePiece(const ArtItem& item, std::string_view bytes, const HostOptions& options,
                   GalleryPiece* piece);

// The hash of what a piece's pictures depend on besides its bytes: the options and the
// program's version.
std::string SettingsHash(const HostOptions& options);

// Why the folder cannot hold the gallery of these operands (one is inside the other), or
// empty. Asked before the folder is made.
std::string Entangled(std::string site, const std::vector<std::string>& operands);

// The width and height of a PNG file, from its header; zeros when it has none.
void PngSize(const std::string& path, int* width, int* height);

}  // namespace ansiscope

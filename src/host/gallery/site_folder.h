// The gallery's folder: every file of the site is resolved, read, written and removed here,
// by paths relative to the folder that the gallery makes from safe names alone. Files are
// resolved as the outputs plan resolves a pattern's part (no link followed, no FIFO or
// device met) and written whole through the outputs' writer at their planned targets,
// only when their bytes change; reading and removing open the folders by handle without
// following links. The one place that decides how the site is written.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/plan/output_plan.h"
#include "output/output_target.h"

namespace ansiscope {

class SiteFolder {
 public:
  SiteFolder() = default;
  ~SiteFolder();
  SiteFolder(const SiteFolder&) = delete;
  SiteFolder& operator=(const SiteFolder&) = delete;

  // Opens the folder when it is there (a new site's is made by its first file; Open again
  // then). The user's path is followed as written. False with error set to one line.
  bool Open(const std::string& path, std::string* error);
  const std::string& path() const { return path_; }
  bool exists() const { return fd_ >= 0; }
  // The names in the folder itself.
  bool Names(std::vector<std::string>* names, std::string* error) const;

  // Where a file of the site goes, for the plan: the part under the folder follows no link
  // and meets no FIFO or device. False with why set to one line's reason.
  bool Resolve(const std::string& relative, OutputTarget* target, std::string* why) const;
  // A file of the site, at most max bytes; false when it is missing, a link, or larger.
  bool Read(const std::string& relative, size_t max, std::string* bytes) const;
  bool Exists(const std::string& relative) const;
  // Writes a file at its planned target, when it is missing or holds other bytes.
  bool Write(const std::string& relative, const OutputTarget& target, std::string_view bytes,
             std::string* error) const;
  // Removes a file of the site (never one the invocation reads), and its folders that are
  // left empty.
  void Remove(const std::string& relative) const;
  void set_claims(const OutputClaims* claims) { claims_ = claims; }
  // Everything written so far, on disk (the files are not flushed one by one).
  bool Sync(std::string* error) const;

 private:
  // The folder holding relative's last component, opened by handle, and that component;
  // -1 when it is not there.
  int OpenFolderOf(const std::string& relative, std::string* name) const;

  int fd_ = -1;
  std::string path_;
  const OutputClaims* claims_ = nullptr;  // what the invocation reads
};

// Whether a relative path is one the site writes: components of letters, digits, '.', '-'
// and '_', none empty or led by '.', joined by '/'.
bool SiteRelativePath(std::string_view relative);

}  // namespace ansiscope

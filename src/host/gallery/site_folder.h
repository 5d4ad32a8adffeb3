// The gallery's folder: every file of the site is read, written and removed here, by paths
// relative to the folder that the gallery makes from safe names alone. Sub-folders are
// opened by handle without following links; a file is written whole through the outputs'
// writer (a temporary file renamed into place), only when its bytes change, never over a
// link or over one of the run's inputs. The one place that decides how the site is
// written.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ansiscope {

class SiteFolder {
 public:
  SiteFolder() = default;
  ~SiteFolder();
  SiteFolder(const SiteFolder&) = delete;
  SiteFolder& operator=(const SiteFolder&) = delete;

  // Opens the folder (its last component made when missing; the user's path is followed as
  // written). False with error set to one line.
  bool Open(const std::string& path, std::string* error);
  const std::string& path() const { return path_; }
  // The names in the folder itself.
  bool Names(std::vector<std::string>* names, std::string* error) const;

  // A file of the run's inputs, which no write replaces.
  void AddInput(dev_t device, ino_t inode);

  // A file of the site, at most max bytes; false when it is missing, a link, or larger.
  bool Read(const std::string& relative, size_t max, std::string* bytes) const;
  bool Exists(const std::string& relative) const;
  // Writes a file whole when it is missing or holds other bytes; changed says which.
  bool Write(const std::string& relative, std::string_view bytes, bool* changed,
             std::string* error);
  // The path a writer that opens by name (the picture writers) is given for relative, once
  // its folders are made and checked and the name is neither a link nor an input.
  bool PathToWrite(const std::string& relative, std::string* path, std::string* error);
  // Removes a file of the site, and its folders that are left empty.
  void Remove(const std::string& relative);
  // Everything written so far, on disk (the files are not synced one by one).
  bool Sync(std::string* error);

 private:
  // The folder holding relative's last component, opened by handle (made when make), and
  // that component; -1 with error set.
  int OpenFolderOf(const std::string& relative, bool make, std::string* name,
                   std::string* error) const;
  bool CheckTarget(int folder, const std::string& name, const std::string& relative,
                   std::string* error) const;

  int fd_ = -1;
  std::string path_;
  std::set<std::pair<dev_t, ino_t>> inputs_;
};

// Whether a relative path is one the site writes: components of letters, digits, '.', '-'
// and '_', none empty or led by '.', joined by '/'.
bool SiteRelativePath(std::string_view relative);

}  // namespace ansiscope

#include "host/gallery/site_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/output_file.h"
#include "render/cp437.h"

namespace ansiscope {

namespace {

std::string Why(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

}  // namespace

bool SiteRelativePath(std::string_view relative) {
  if (relative.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = relative.find('/', start);
    const std::string_view part = relative.substr(start, slash - start);
    if (part.empty() || part[0] == '.') return false;
    for (char c : part) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
      if (!ok) return false;
    }
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

SiteFolder::~SiteFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool SiteFolder::Open(const std::string& path, std::string* error) {
  path_ = path;
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  const std::string shown = "--gallery=" + HarmlessText(path);
  if (::mkdir(path_.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = Why(shown + ": cannot make the folder", errno);
    return false;
  }
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    *error = Why(shown + ": cannot open the folder", errno);
    return false;
  }
  return true;
}

bool SiteFolder::Names(std::vector<std::string>* names, std::string* error) const {
  names->clear();
  const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) ::close(fd);
    *error = Why(HarmlessText(path_) + ": cannot read the folder", errno);
    return false;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  ::closedir(dir);
  return true;
}

void SiteFolder::AddInput(dev_t device, ino_t inode) {
  inputs_.insert({device, inode});
}

int SiteFolder::OpenFolderOf(const std::string& relative, bool make, std::string* name,
                             std::string* error) const {
  if (!SiteRelativePath(relative)) {
    *error = HarmlessText(relative) + ": not a name the site writes";
    return -1;
  }
  int folder = ::dup(fd_);
  size_t start = 0;
  for (size_t slash; folder >= 0 && (slash = relative.find('/', start)) != std::string::npos;
       start = slash + 1) {
    const std::string part = relative.substr(start, slash - start);
    int next = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && make && ::mkdirat(folder, part.c_str(), 0777) == 0) {
      next = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const int err = errno;
    ::close(folder);
    folder = next;
    if (folder < 0) {
      const std::string at = HarmlessText(path_ + "/" + relative.substr(0, slash));
      *error = err == ELOOP || err == ENOTDIR ? at + ": refused: not a folder of the site (a link?)"
                                              : Why(at, err);
      return -1;
    }
  }
  if (folder < 0) *error = Why(HarmlessText(path_), errno);
  *name = relative.substr(start);
  return folder;
}

bool SiteFolder::CheckTarget(int folder, const std::string& name, const std::string& relative,
                             std::string* error) const {
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
  const std::string at = HarmlessText(path_ + "/" + relative);
  if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
    *error = at + ": refused: not a file of the site (a link or a folder)";
    return false;
  }
  if (inputs_.count({st.st_dev, st.st_ino})) {
    *error = at + ": refused: it is one of the files shown";
    return false;
  }
  return true;
}

bool SiteFolder::Read(const std::string& relative, size_t max, std::string* bytes) const {
  std::string name, error;
  const int folder = OpenFolderOf(relative, false, &name, &error);
  if (folder < 0) return false;
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  ::close(folder);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= max;
  if (ok) {
    bytes->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (ok && got < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) got += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

bool SiteFolder::Exists(const std::string& relative) const {
  std::string name, error;
  const int folder = OpenFolderOf(relative, false, &name, &error);
  if (folder < 0) return false;
  struct stat st;
  const bool found =
      ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  ::close(folder);
  return found;
}

bool SiteFolder::PathToWrite(const std::string& relative, std::string* path, std::string* error) {
  std::string name;
  const int folder = OpenFolderOf(relative, true, &name, error);
  if (folder < 0) return false;
  const bool ok = CheckTarget(folder, name, relative, error);
  ::close(folder);
  if (ok) *path = path_ + "/" + relative;
  return ok;
}

bool SiteFolder::Write(const std::string& relative, std::string_view bytes, bool* changed,
                       std::string* error) {
  *changed = false;
  std::string old;
  if (Read(relative, bytes.size(), &old) && old == bytes) return true;
  std::string path;
  if (!PathToWrite(relative, &path, error)) return false;
  *changed = true;
  return WriteWholeFile(path, bytes, error);
}

void SiteFolder::Remove(const std::string& relative) {
  std::string name, error;
  const int folder = OpenFolderOf(relative, false, &name, &error);
  if (folder < 0) return;
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      !inputs_.count({st.st_dev, st.st_ino})) {
    ::unlinkat(folder, name.c_str(), 0);
  }
  ::close(folder);
  // The folders above it, from the deepest, while they are empty.
  for (size_t slash = relative.rfind('/'); slash != std::string::npos && slash > 0;
       slash = relative.rfind('/', slash - 1)) {
    std::string own;
    const int parent = OpenFolderOf(relative.substr(0, slash), false, &own, &error);
    if (parent < 0) return;
    const bool removed = ::unlinkat(parent, own.c_str(), AT_REMOVEDIR) == 0;
    ::close(parent);
    if (!removed) return;
  }
}

bool SiteFolder::Sync(std::string* error) {
  if (::syncfs(fd_) != 0) {
    *error = Why(HarmlessText(path_) + ": cannot write the site to disk", errno);
    return false;
  }
  return true;
}

}  // namespace ansiscope

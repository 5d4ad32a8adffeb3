/*
 * Keeps a handle on the site's folder and does the site's file work below it. Read, Exists and
 * Remove walk down from that handle one component at a time, while Resolve gives the planned
 * target that Write later takes. A handle of -1 means the folder is not there yet: Names then
 * gives an empty list, and reads find nothing. Once the first file has made the folder, Open must
 * be called again before the handle can serve.
 */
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
    // With no slash left, the count is huge and substr cuts it at the end of the text.
    const std::string_view part = relative.substr(start, slash - start);
    // An empty part comes from a leading, doubled or trailing '/'. Refusing a leading '.' also
    // rules out "." and "..", so a path cannot climb out of the folder.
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
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A missing folder is no error: Open returns true with the handle at -1, and exists() tells the
  // two cases apart.
  if (fd_ < 0 && errno != ENOENT) {
    *error = Why("--gallery=" + HarmlessText(path) + ": cannot open the folder", errno);
    return false;
  }
  return true;
}

bool SiteFolder::Names(std::vector<std::string>* names, std::string* error) const {
  names->clear();
  if (fd_ < 0) return true;
  // Opened anew rather than duplicated: a duplicate would share its read position with fd_, and a
  // second listing would begin where the first ended. The stream owns this handle and closedir
  // closes it.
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

bool SiteFolder::Resolve(const std::string& relative, OutputTarget* target,
                         std::string* why) const {
  if (!SiteRelativePath(relative)) {
    *why = "not a name the site writes";
    return false;
  }
  // The length of path_ marks where the user's own part ends and the site's names begin.
  return ResolveTarget(SystemTargetFiles(), path_ + "/" + relative, path_.size(), target, why);
}

int SiteFolder::OpenFolderOf(const std::string& relative, std::string* name) const {
  if (fd_ < 0 || !SiteRelativePath(relative)) return -1;
  // A duplicate, so that the loop can close each folder it leaves without closing fd_. For
  // "a/b/c.png" it opens a, then b from a, and leaves "c.png" as the name. The caller closes the
  // handle returned.
  int folder = ::dup(fd_);
  size_t start = 0;
  for (size_t slash; folder >= 0 && (slash = relative.find('/', start)) != std::string::npos;
       start = slash + 1) {
    const std::string part = relative.substr(start, slash - start);
    const int next =
        ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(folder);
    folder = next;
  }
  *name = relative.substr(start);
  return folder;
}

bool SiteFolder::Read(const std::string& relative, size_t max, std::string* bytes) const {
  std::string name;
  const int folder = OpenFolderOf(relative, &name);
  if (folder < 0) return false;
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the check on the open
  // handle then refuses what is not a regular file.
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
      // A read of 0 before the expected size means that the file has shrunk, which counts as a
      // failure. The buffer may be partly filled then.
      ok = n > 0;
      if (ok) got += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

bool SiteFolder::Exists(const std::string& relative) const {
  std::string name;
  const int folder = OpenFolderOf(relative, &name);
  if (folder < 0) return false;
  struct stat st;
  const bool found =
      ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  ::close(folder);
  return found;
}

bool SiteFolder::Write(const std::string& relative, const OutputTarget& target,
                       std::string_view bytes, std::string* error) const {
  std::string old;
  // The new size serves as the limit, so a larger old file is refused without reading its
  // contents. A failed read of whatever cause leads to the write.
  if (Read(relative, bytes.size(), &old) && old == bytes) return true;
  return WriteWholeFile(target, bytes, error);
}

void SiteFolder::Remove(const std::string& relative) const {
  std::string name;
  const int folder = OpenFolderOf(relative, &name);
  if (folder < 0) return;
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    OutputTarget there;
    there.exists = true;
    // Device and inode identify the file itself, so one that the invocation reads under another
    // name is recognised too.
    there.file = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    if (!claims_ || claims_->Forbidden(there).empty()) ::unlinkat(folder, name.c_str(), 0);
  }
  ::close(folder);
  // The folders above it, from the deepest, while they are empty.
  for (size_t slash = relative.rfind('/'); slash != std::string::npos && slash > 0;
       slash = relative.rfind('/', slash - 1)) {
    std::string own;
    const int parent = OpenFolderOf(relative.substr(0, slash), &own);
    if (parent < 0) return;
    // Removing a folder fails when it holds anything, so no separate check for emptiness is
    // needed. For "a/b/c.png" the tries are "a/b", then "a", and the first failure ends them.
    const bool removed = ::unlinkat(parent, own.c_str(), AT_REMOVEDIR) == 0;
    ::close(parent);
    if (!removed) return;
  }
}

bool SiteFolder::Sync(std::string* error) const {
  // Flushes the whole file system that holds the folder, in one call for all the files.
  if (fd_ >= 0 && ::syncfs(fd_) != 0) {
    *error = Why(HarmlessText(path_) + ": cannot write the site to disk", errno);
    return false;
  }
  return true;
}

}  // namespace ansiscope

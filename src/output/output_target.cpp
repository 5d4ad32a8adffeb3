/*
 * Decides, before anything is written, where an output path leads and how it will be written, or
 * refuses it. ResolveTarget splits the path, opens the deepest folder that is there, walks the
 * folders a pattern named from that handle, looks the leaf up in it and lets Classify pick the
 * kind. A false return with why set is a refusal; true with target->failure set is a target that
 * cannot be reached, so callers have to look at both. File system questions go through
 * TargetFiles, and the handles it gives out are closed here.
 */
#include "output/output_target.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace ansiscope {

namespace {

// A chain of forty links still resolves; a forty-first ends in ELOOP, which also stops links that
// point at each other.
constexpr int kMaxLinkHops = 40;

// File systems of the kernel's own settings and devices (statfs f_type).
constexpr long kKernelFileSystems[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x1cd1,      // devpts
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
};

// A path's last component and the folder before it: "." for none, "/" for the root.
void SplitLast(std::string path, std::string* folder, std::string* name) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The root keeps its slash above, so "/" gives the folder "/" and an empty name, which
  // ResolveTarget refuses.
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    *folder = ".";
    *name = path;
    return;
  }
  *name = path.substr(slash + 1);
  // A run of slashes counts as one: "a//b" has its last slash at 2, end steps back to 1, and the
  // folder is "a". When end reaches 0 the slashes led the path, so the folder is the root.
  size_t end = slash;
  while (end > 0 && path[end - 1] == '/') --end;
  *folder = end == 0 ? "/" : path.substr(0, end);
}

// Empty pieces are dropped, so "/a//b/" gives a and b, and an empty path or one of slashes alone
// gives nothing.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    if (end > begin) parts.emplace_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

// The folder must not be empty, since its last character is read; the current folder is spelled
// "." and left out of the result.
std::string Joined(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The deepest folder of a written path that is there, opened; the missing rest, outermost
// first, into *make. -1 with why set when it cannot be opened.
int OpenDeepest(TargetFiles& files, std::string folder, std::string* opened,
                std::vector<std::string>* make, std::string* why) {
  // Tries the whole path first and climbs one component at a time. With only "a" there, "a/b/c"
  // fails twice, make grows to {c} and then {b, c}, and the handle returned is that of "a". The
  // caller closes it.
  make->clear();
  for (;;) {
    const int handle = files.OpenFolder(folder);
    if (handle >= 0) {
      *opened = folder;
      return handle;
    }
    std::string parent, last;
    SplitLast(folder, &parent, &last);
    // Only a missing folder is climbed past; a permission error or a file in the way ends the
    // search. A ".." under a missing folder ends it too, because what it leads to is unknown and
    // it cannot be a folder to make.
    if (handle != -ENOENT || folder == "." || folder == "/" || last == "..") {
      *why = "cannot open the folder " + folder + ": " +
             std::strerror(last == ".." && handle == -ENOENT ? ENOENT : -handle);
      return -1;
    }
    // A "." adds no folder. The others go in front, because the climb meets the innermost first
    // and they are made from the outermost.
    if (last != ".") make->insert(make->begin(), last);
    folder = parent;
  }
}

const char* const kFollowsNone = "a link, and a path a pattern made follows none";

}  // namespace

// The leading letter keeps the three forms from ever matching one another. A new file x in a
// folder a still to be made under device 8, inode 12 gives "D8:12/a/x". The failure is tested
// first, as the identities may not be filled in then.
std::string OutputTarget::ClaimKey() const {
  if (!failure.empty()) return "P" + path;
  if (exists) return "F" + std::to_string(file.device) + ":" + std::to_string(file.inode);
  std::string key =
      "D" + std::to_string(folder_key.device) + ":" + std::to_string(folder_key.inode);
  for (const std::string& part : make) key += "/" + part;
  return key + "/" + name;
}

int DescriptorOfPath(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout" || path == "-") return 1;
  if (path == "/dev/stderr") return 2;
  static const std::string kOwnProc = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(kOwnProc)}) {
    if (path.substr(0, prefix.size()) != prefix) continue;
    std::string_view digits = path.substr(prefix.size());
    // The number must take up all the rest: "/dev/fd/3" gives 3, while "/dev/fd/", "/dev/fd/3x",
    // "/dev/fd/-1" and a number too big for an int are no descriptors.
    int n = -1;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && n >= 0)
      return n;
  }
  return -1;
}

namespace {

// What FollowWritten came to: kFolder leaves folder and leaf set for the caller to go on with,
// kDescriptor has filled in the target, and kRefused has set why.
enum class Followed { kFolder, kDescriptor, kRefused };

// A path the user wrote, its leaf's links followed to the file they end at (or to a
// descriptor of this process): the folder and name it comes to.
Followed FollowWritten(TargetFiles& files, const std::string& path, OutputTarget* target,
                       std::string* folder, std::string* leaf, std::string* why) {
  std::string p = path;
  for (int hops = 0;; ++hops) {
    // Asked at each hop before the link is read, so a link to /dev/stdout counts as the
    // descriptor. Followed further, /proc/self/fd/1 may read as "pipe:[123]", which is no path to
    // open.
    if (const int fd = DescriptorOfPath(p); fd >= 0) {
      const TargetFiles::Node node = files.LookDescriptor(fd);
      if (node.error) {
        *why = "descriptor " + std::to_string(fd) + ": " + std::strerror(node.error);
        return Followed::kRefused;
      }
      target->kind = TargetKind::kDescriptor;
      target->descriptor = fd;
      // With the identity set, standard output sent to a file and that file's own path give the
      // same ClaimKey.
      target->exists = true;
      target->file = node.key;
      target->null_device = node.null_device;
      return Followed::kDescriptor;
    }
    if (hops > kMaxLinkHops) {
      *why = std::strerror(ELOOP);
      return Followed::kRefused;
    }
    SplitLast(p, folder, leaf);
    const int handle = files.OpenFolder(*folder);
    // A folder that does not open is no refusal here: OpenDeepest meets it again and either lists
    // what is missing or gives the reason.
    if (handle < 0) return Followed::kFolder;
    std::string to;
    const bool link = files.ReadLink(handle, *leaf, &to);
    files.Close(handle);
    if (!link) return Followed::kFolder;
    // A relative link starts from the folder that holds it: "a/l" reading "../x" becomes "a/../x".
    // A link to a missing file ends at that file's name, so the file is made there and the link
    // stays.
    p = !to.empty() && to[0] == '/' ? to : Joined(*folder, to);
  }
}

// A path a pattern made after its first fixed_bytes: the written folder, the folders the
// pattern named and the leaf. False with why set when a "." or ".." is among them.
bool SplitMade(const std::string& path, size_t fixed_bytes, std::string* folder,
               std::vector<std::string>* made, std::string* leaf, std::string* why) {
  *folder = fixed_bytes == 0 ? "." : path.substr(0, fixed_bytes);
  *made = Components(std::string_view(path).substr(fixed_bytes));
  // fixed_bytes has to end where a component ends, since all before it is taken as a folder: for
  // "out/pic7.png" it is 4, not 7.
  if (made->empty()) {
    *why = "names no file";
    return false;
  }
  *leaf = made->back();
  made->pop_back();
  // The leaf is not tested here; ResolveTarget refuses "." and ".." as a leaf for both sorts of
  // path.
  for (const std::string& part : *made) {
    if (part == "." || part == "..") {
      *why = "a '.' or '..' in the part of the path a pattern made";
      return false;
    }
  }
  return true;
}

// Down the folders a pattern named from the open folder, no link followed; the missing
// ones and those under them go into *make. False with why set where a link is met; a
// folder that cannot be opened sets target->failure.
bool WalkMade(TargetFiles& files, const std::vector<std::string>& made, int* handle,
              std::string* opened, std::vector<std::string>* make, OutputTarget* target,
              std::string* why) {
  for (const std::string& part : made) {
    // Nothing can be there under a missing folder, so the rest is only listed. make may come in
    // filled by OpenDeepest, and then no child is opened at all.
    if (!make->empty()) {
      make->push_back(part);
      continue;
    }
    const int child = files.OpenChild(*handle, part);
    if (child == -ENOENT) {
      make->push_back(part);
      continue;
    }
    if (child < 0) {
      const std::string said = Joined(*opened, part) + ": " +
                               (child == -ELOOP     ? kFollowsNone
                                : child == -ENOTDIR ? "not a folder"
                                                    : std::strerror(-child));
      // A link is a refusal and returns false; any other error is a failure of the run and returns
      // true, so the caller must test target->failure as well.
      if (child == -ELOOP) {
        *why = said;
        return false;
      }
      target->failure = "cannot open the folder " + said;
      return true;
    }
    // The parent is closed only once its child is open, so *handle is one open handle on every
    // return, and the caller closes it.
    files.Close(*handle);
    *handle = child;
    *opened = Joined(*opened, part);
  }
  return true;
}

// What is at the target's name decides how it is written, or refuses it.
bool Classify(const TargetFiles::Node& node, bool written, TargetFiles::Place place,
              OutputTarget* target, std::string* why) {
  using Type = TargetFiles::Type;
  switch (node.type) {
    case Type::kMissing:
      target->kind = TargetKind::kNew;
      break;
    case Type::kFolder:
      *why = "a folder";
      return false;
    // The links of a written path were followed already, so one still found here appeared since or
    // could not be read.
    case Type::kLink:
      *why = written ? std::strerror(ELOOP) : kFollowsNone;
      return false;
    case Type::kRegular:
      target->kind = node.links > 1 ? TargetKind::kInPlace : TargetKind::kReplace;
      break;
    case Type::kFifo:
    case Type::kCharDevice:
      if (!written) {
        *why = "not a regular file, met through a pattern";
        return false;
      }
      target->kind = TargetKind::kStream;
      break;
    case Type::kOther:
      *why = "not a regular file, a FIFO or a character device";
      return false;
  }
  if (node.type != Type::kMissing) {
    if (!node.writable) {
      *why = "read-only";
      return false;
    }
    target->exists = true;
    target->file = node.key;
    target->null_device = node.null_device;
  }
  // Kernel file systems refuse streams too. Under /dev only targets written whole are refused, so
  // /dev/null or a terminal still passes as kStream; that test reads the kind, which the switch
  // must have set.
  if (place == TargetFiles::Place::kKernel) {
    *why = "on the kernel's own file system (/proc, /sys): nothing is written there";
    return false;
  }
  if (place == TargetFiles::Place::kDevices && target->whole()) {
    *why = "in /dev: no file is made or replaced there";
    return false;
  }
  return true;
}

}  // namespace

bool ResolveTarget(TargetFiles& files, const std::string& path, size_t fixed_bytes,
                   OutputTarget* target, std::string* why) {
  *target = OutputTarget(path);
  target->planned = true;
  if (path.empty()) {
    *why = "an empty path";
    return false;
  }
  const bool written = fixed_bytes >= path.size();
  std::string folder, leaf;
  std::vector<std::string> made;  // the folders a pattern named
  if (written) {
    const Followed followed = FollowWritten(files, path, target, &folder, &leaf, why);
    // A descriptor has no folder or name to look up and is complete now; kRefused returns false
    // with why already set.
    if (followed != Followed::kFolder) return followed == Followed::kDescriptor;
  } else if (!SplitMade(path, fixed_bytes, &folder, &made, &leaf, why)) {
    return false;
  }
  if (leaf.empty() || leaf == "." || leaf == "..") {
    *why = "names a folder, not a file";
    return false;
  }
  std::string opened;
  std::vector<std::string> make;
  // The reason goes straight into target->failure, so an unopened folder returns true and fails at
  // the run.
  int handle = OpenDeepest(files, folder, &opened, &make, &target->failure);
  if (handle < 0) return true;
  if (!WalkMade(files, made, &handle, &opened, &make, target, why) || !target->failure.empty()) {
    files.Close(handle);
    return !target->failure.empty();  // a failure is no refusal
  }
  target->folder = opened;
  target->folder_key = files.FolderKey(handle);
  const TargetFiles::Place place = files.PlaceOf(handle);
  target->make = make;
  target->name = leaf;
  TargetFiles::Node node;
  // With folders still to make, the file cannot be there, and the default node already says
  // missing and writable. Classify runs all the same, to refuse such a path under /proc, /sys or
  // /dev.
  if (make.empty()) node = files.Look(handle, leaf);
  files.Close(handle);
  if (node.error) {
    target->failure = std::string("cannot open: ") + std::strerror(node.error);
    return true;
  }
  return Classify(node, written, place, target, why);
}

namespace {

// writable keeps its default of true here; Look works it out, while LookDescriptor leaves it so.
TargetFiles::Node NodeOf(const struct stat& st) {
  TargetFiles::Node node;
  node.key = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  node.links = st.st_nlink;
  using Type = TargetFiles::Type;
  node.type = S_ISDIR(st.st_mode)    ? Type::kFolder
              : S_ISREG(st.st_mode)  ? Type::kRegular
              : S_ISLNK(st.st_mode)  ? Type::kLink
              : S_ISFIFO(st.st_mode) ? Type::kFifo
              : S_ISCHR(st.st_mode)  ? Type::kCharDevice
                                     : Type::kOther;
  // Character device 1, 3 is Linux's null device, known by its number under any name.
  node.null_device = S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
  return node;
}

// Handles are O_PATH descriptors: they serve as a base for the calls ending in "at" and for fstat,
// and need no read permission on the folder. The class keeps no state, so one instance serves all
// callers.
class SystemFiles final : public TargetFiles {
 public:
  int OpenFolder(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
  }
  int OpenChild(int folder, const std::string& name) override {
    const int fd = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    const int err = errno;
    struct stat st;
    // For a link, O_DIRECTORY with O_NOFOLLOW gives ENOTDIR just as for a plain file; the second
    // look tells them apart, as WalkMade refuses one and fails on the other. errno is saved first
    // because this call may change it.
    if (err == ENOTDIR && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      return -ELOOP;
    }
    return -err;
  }
  Node Look(int folder, const std::string& name) override {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      Node node;
      if (errno != ENOENT) node.error = errno;
      return node;
    }
    Node node = NodeOf(st);
    if (node.type != Type::kLink && node.type != Type::kFolder) {
      // No write bit is read-only for root too, who may write anything.
      node.writable =
          (st.st_mode & 0222) != 0 && ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0;
    }
    return node;
  }
  FileKey FolderKey(int folder) override {
    struct stat st;
    if (::fstat(folder, &st) != 0) return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  Place PlaceOf(int folder) override {
    struct statfs fs;
    if (::fstatfs(folder, &fs) == 0) {
      for (long type : kKernelFileSystems) {
        if (static_cast<long>(fs.f_type) == type) return Place::kKernel;
      }
    }
    struct stat st, dev, root;
    if (::fstat(folder, &st) != 0) return Place::kOrdinary;
    if (::stat("/dev", &dev) == 0) {
      // The whole device counts as /dev only when it differs from the root's. Where /dev is a
      // plain folder on the root file system, the device alone would match every ordinary folder
      // there.
      if (st.st_dev == dev.st_dev && st.st_ino == dev.st_ino) return Place::kDevices;
      // /dev on a file system of its own (devtmpfs, a tmpfs): all of it.
      if (st.st_dev == dev.st_dev && ::stat("/", &root) == 0 && root.st_dev != dev.st_dev) {
        return Place::kDevices;
      }
    }
    return Place::kOrdinary;
  }
  bool ReadLink(int folder, const std::string& name, std::string* to) override {
    char text[PATH_MAX];
    const ssize_t n = ::readlinkat(folder, name.c_str(), text, sizeof text - 1);
    // A name that is missing or no link fails as well, which FollowWritten takes as the end of the
    // chain. The text has no ending zero, so its length comes from n.
    if (n < 0) return false;
    to->assign(text, static_cast<size_t>(n));
    return true;
  }
  Node LookDescriptor(int fd) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      Node node;
      node.error = errno;
      return node;
    }
    return NodeOf(st);
  }
  void Close(int handle) override { ::close(handle); }
};

}  // namespace

TargetFiles& SystemTargetFiles() {
  static SystemFiles files;
  return files;
}

}  // namespace ansiscope

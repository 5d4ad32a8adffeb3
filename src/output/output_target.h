// Where an output goes, named by the file itself and not by the spelling of its path: the
// deepest folder of its path that is there (by device and inode), the folders still to
// make under it, the file's name, and the file's own device and inode where it is there.
// A path is resolved once, before anything runs, through TargetFiles: the real file
// system, or a tree of a test's own (the seam the plan's tests and fuzz target use).
// - The part of a path the user wrote follows links; the part a pattern made (%n, %f, %d
//   and everything after the first of them) follows none, holds no "." or "..", and is
//   refused where it meets a link, a FIFO or a device.
// - A folder on /dev's file system (or /dev itself), /proc or /sys is decided by the
//   opened folder's device and file-system type: nothing is made or replaced there.
// - A read-only file is refused, whoever runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ansiscope {

// A file by its device and inode.
struct FileKey {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileKey&) const = default;
};

enum class TargetKind : uint8_t {
  kNew,         // no file there yet: written beside its name, renamed into place
  kReplace,     // a regular file of one name: written beside it, flushed, renamed over it
  kInPlace,     // a regular file with other hard links: encoded beside it, then copied in
  kStream,      // a FIFO or a character device the user named: written as it goes
  kDescriptor,  // a descriptor of this process (-, /dev/stdout, /dev/fd/N): as it goes
};

struct OutputTarget {
  std::string path;      // as named, for messages
  bool planned = false;  // false: resolved when it is opened
  TargetKind kind = TargetKind::kNew;
  std::string folder;             // the deepest folder that was there, as opened
  FileKey folder_key;             // its identity then
  std::vector<std::string> make;  // folders to make under it, outermost first
  std::string name;               // the file's name in the last of them
  bool exists = false;            // the file was there: file holds its identity
  FileKey file;
  int descriptor = -1;       // kDescriptor: its number
  bool null_device = false;  // /dev/null: many outputs may share it
  // Not refused, but not to be reached (a folder that cannot be opened or made): the run
  // fails with this, naming the path; "" when the target is reachable.
  std::string failure;

  OutputTarget() = default;
  // A path as the user wrote it, resolved when it is opened (callers that plan nothing).
  OutputTarget(std::string named) : path(std::move(named)) {}  // NOLINT: a path is a target
  OutputTarget(const char* named) : path(named) {}             // NOLINT
  // What two outputs on one file share: the file's identity where it is there, else its
  // folder's plus the names under it.
  std::string ClaimKey() const;
  // Whether it is written beside its name and renamed or copied in (not as it goes).
  bool whole() const {
    return kind == TargetKind::kNew || kind == TargetKind::kReplace || kind == TargetKind::kInPlace;
  }
};

// How paths meet a file system, asked by the resolution only. Handles are small integers
// of the implementation's own; errors are negative errno values.
class TargetFiles {
 public:
  enum class Type : uint8_t { kMissing, kFolder, kRegular, kLink, kFifo, kCharDevice, kOther };
  enum class Place : uint8_t { kOrdinary, kDevices, kKernel };  // kKernel: /proc, /sys
  struct Node {
    Type type = Type::kMissing;
    FileKey key;
    uint64_t links = 1;
    bool writable = true;  // a write bit is set and this process may write it
    bool null_device = false;
    int error = 0;  // Look's failure other than a missing name
  };
  virtual ~TargetFiles() = default;
  // A folder by path, links followed; a handle or -errno.
  virtual int OpenFolder(const std::string& path) = 0;
  // A folder in an open one, no link followed: a handle, -ENOENT, -ELOOP for a link,
  // -ENOTDIR for something else.
  virtual int OpenChild(int folder, const std::string& name) = 0;
  // What a name in an open folder is, no link followed.
  virtual Node Look(int folder, const std::string& name) = 0;
  virtual FileKey FolderKey(int folder) = 0;
  virtual Place PlaceOf(int folder) = 0;
  // A link's text; false when it is none.
  virtual bool ReadLink(int folder, const std::string& name, std::string* to) = 0;
  // What a descriptor of this process is open on (error set when it is not open).
  virtual Node LookDescriptor(int fd) = 0;
  virtual void Close(int handle) = 0;
};

// The real file system.
TargetFiles& SystemTargetFiles();

// Resolves an output path whose first fixed_bytes bytes the user wrote (links followed
// there) and whose rest a pattern made; false with why set to one line's reason when it is
// refused. A path that cannot be reached is no refusal: target->failure says why, and
// the output fails at its run.
bool ResolveTarget(TargetFiles& files, const std::string& path, size_t fixed_bytes,
                   OutputTarget* target, std::string* why);

// A path of a descriptor of this process (/dev/stdout, /dev/fd/N, /proc/self/fd/N...,
// and - for standard output): its number, else -1.
int DescriptorOfPath(std::string_view path);

}  // namespace ansiscope

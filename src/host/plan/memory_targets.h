// A tree of folders, files and links held in memory behind TargetFiles, for the plan's
// tests and its fuzz target: the plan decided on a tree no disk holds, with links, hard
// links, read-only files, FIFOs and places marked as /dev or /proc where the tree says.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "output/output_target.h"

namespace ansiscope {

class MemoryTargetFiles final : public TargetFiles {
 public:
  MemoryTargetFiles();
  // Each makes the folders on the way; a path is absolute or under the working folder
  // (/work). Each returns the new node's key.
  FileKey AddFolder(const std::string& path, Place place = Place::kOrdinary);
  FileKey AddFile(const std::string& path, Type type = Type::kRegular, bool writable = true);
  // Another name for the file at existing (a hard link).
  void AddHardLink(const std::string& path, const std::string& existing);
  void AddLink(const std::string& path, const std::string& to);
  // What descriptor fd of the process is open on (a file's path in the tree).
  void SetDescriptor(int fd, const std::string& path);

  // Where a write to path lands, links followed as a writer follows them: "F" and the
  // file's inode where it is there, else "D", the inode of the deepest folder there and the
  // names under it ("." and ".." taken by name past it); "" where nothing could be written
  // (a folder, a link that leads nowhere, a file on the way). For checks of plans.
  std::string Destination(const std::string& path);

  int OpenFolder(const std::string& path) override;
  int OpenChild(int folder, const std::string& name) override;
  Node Look(int folder, const std::string& name) override;
  FileKey FolderKey(int folder) override;
  Place PlaceOf(int folder) override;
  bool ReadLink(int folder, const std::string& name, std::string* to) override;
  Node LookDescriptor(int fd) override;
  void Close(int) override {}

 private:
  struct Entry {
    Type type = Type::kFolder;
    int parent = 0;
    std::map<std::string, int> children;  // folders: name to entry
    std::string link;                     // links: their text
    bool writable = true;
    Place place = Place::kOrdinary;
    int inode = 0;  // hard links share it
  };
  // The entry a path names, every link followed (the last too when follow_last); -errno.
  int Walk(const std::string& path, bool follow_last, int hops = 0);
  int Make(const std::string& path, Type type);
  std::string PathOf(int entry) const;
  Node NodeOfEntry(int entry) const;

  std::vector<Entry> entries_;
  int work_ = 0;  // the working folder
  std::map<int, int> descriptors_;
};

}  // namespace ansiscope

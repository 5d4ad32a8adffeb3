/*
 * Keeps a tree of folders, files and links in one vector, where an entry's index is both its
 * folder handle and its children's parent number. The Add calls build the tree through Make, which
 * takes names literally; lookups by path go through Walk, which follows links and returns an index
 * or a negative errno. Entries are not removed, so an index stays good, but a reference to an
 * entry may not survive the next Make. Identity is the inode, not the index, because hard links
 * share one.
 */
#include "host/plan/memory_targets.h"

#include <cerrno>

namespace ansiscope {

namespace {

// The keys all carry this one device number, so the inode alone tells two files apart.
constexpr uint64_t kDevice = 7;
// Limits how deeply links may nest: a link to itself ends in -ELOOP instead of endless recursion.
constexpr int kMaxHops = 40;

// Empty names are dropped: "//a/b/" gives "a" and "b", while "" and "/" give nothing and so stand
// for the starting folder.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    if (end > begin) parts.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

}  // namespace

MemoryTargetFiles::MemoryTargetFiles() {
  // The root must be entry 0: absolute paths start there, PathOf stops there, and its parent of 0
  // keeps ".." at the root from leaving the tree.
  entries_.push_back({});  // the root, its own parent
  entries_[0].inode = 1;
  work_ = Make("/work", Type::kFolder);
}

int MemoryTargetFiles::Walk(const std::string& path, bool follow_last, int hops) {
  if (hops > kMaxHops) return -ELOOP;
  int at = !path.empty() && path[0] == '/' ? 0 : work_;
  const std::vector<std::string> parts = Parts(path);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // Tested before "." and ".." too, so "file/." and "file/.." fail as they would on a disk.
    if (entries_[at].type != Type::kFolder) return -ENOTDIR;
    if (part == ".") continue;
    if (part == "..") {
      at = entries_[at].parent;
      continue;
    }
    const auto child = entries_[at].children.find(part);
    if (child == entries_[at].children.end()) return -ENOENT;
    int next = child->second;
    const bool last = i + 1 == parts.size();
    if (entries_[next].type == Type::kLink && (!last || follow_last)) {
      // A relative link is read from the folder it is in.
      const std::string& to = entries_[next].link;
      // The link's text is walked afresh from the root: "../b" in /work becomes "/work/../b" and
      // ends at /b. In the root PathOf is empty, and the added slash still makes the path
      // absolute.
      next = Walk(!to.empty() && to[0] == '/' ? to : PathOf(at) + "/" + to, true, hops + 1);
      if (next < 0) return next;
    }
    at = next;
  }
  return at;
}

// Entries do not store their names, so each step up searches the parent's children for the index.
// The root gives "".
std::string MemoryTargetFiles::PathOf(int entry) const {
  std::string path;
  for (int up = entry; up != 0; up = entries_[up].parent) {
    for (const auto& [name, index] : entries_[entries_[up].parent].children) {
      if (index == up) path = "/" + name + path;
    }
  }
  return path;
}

// Goes name by name because Walk stops at the first missing one. In an empty /work (inode 2),
// "new/../x" puts "new" in rest, takes it out again, then finds x missing and gives "D2/x".
std::string MemoryTargetFiles::Destination(const std::string& path) {
  int at = !path.empty() && path[0] == '/' ? 0 : work_;
  std::vector<std::string> rest;  // names past the deepest entry that is there
  for (const std::string& part : Parts(path)) {
    if (part == ".") continue;
    if (!rest.empty()) {
      // Past a missing name ".." works on the text alone; once rest is empty, the next name is
      // looked up in the tree again.
      if (part == "..") {
        rest.pop_back();
      } else {
        rest.push_back(part);
      }
      continue;
    }
    if (entries_[at].type != Type::kFolder) return "";
    if (part == "..") {
      at = entries_[at].parent;
      continue;
    }
    if (entries_[at].children.count(part) == 0) {
      rest.push_back(part);
      continue;
    }
    // Walk is used for the single step so that a link here is followed; one that leads nowhere
    // ends the search with "".
    const int next = Walk(PathOf(at) + "/" + part, true);
    if (next < 0) return "";
    at = next;
  }
  if (rest.empty()) {
    return entries_[at].type == Type::kFolder ? "" : "F" + std::to_string(entries_[at].inode);
  }
  if (entries_[at].type != Type::kFolder) return "";
  std::string where = "D" + std::to_string(entries_[at].inode);
  for (const std::string& name : rest) where += "/" + name;
  return where;
}

int MemoryTargetFiles::Make(const std::string& path, Type type) {
  std::vector<std::string> parts = Parts(path);
  int at = !path.empty() && path[0] == '/' ? 0 : work_;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    auto& children = entries_[at].children;
    const auto child = children.find(parts[i]);
    // Existing names on the way are reused, but the last name gets a new entry that takes the name
    // over. A path without names returns its starting folder.
    if (child != children.end() && !last) {
      at = child->second;
      continue;
    }
    Entry entry;
    entry.type = last ? type : Type::kFolder;
    entry.parent = at;
    // The place is copied at creation: folders made under a marked one inherit its mark, but
    // marking a folder later leaves its existing children as they were.
    entry.place = entries_[at].place;
    // One more than the index: /work is entry 1 with inode 2.
    entry.inode = static_cast<int>(entries_.size()) + 1;
    const int index = static_cast<int>(entries_.size());
    entries_.push_back(entry);
    // push_back may have moved the entries, so the children reference above can no longer be used.
    entries_[at].children[parts[i]] = index;
    at = index;
  }
  return at;
}

FileKey MemoryTargetFiles::AddFolder(const std::string& path, Place place) {
  const int at = Make(path, Type::kFolder);
  entries_[at].place = place;
  return FolderKey(at);
}

FileKey MemoryTargetFiles::AddFile(const std::string& path, Type type, bool writable) {
  const int at = Make(path, type);
  entries_[at].writable = writable;
  return FolderKey(at);
}

void MemoryTargetFiles::AddHardLink(const std::string& path, const std::string& existing) {
  const int from = Walk(existing, false);
  if (from < 0) return;
  const int at = Make(path, entries_[from].type);
  // Sharing the inode gives both names the same key. The writable flag is a copy, so a later
  // change to one entry does not reach the other.
  entries_[at].inode = entries_[from].inode;
  entries_[at].writable = entries_[from].writable;
}

void MemoryTargetFiles::AddLink(const std::string& path, const std::string& to) {
  entries_[Make(path, Type::kLink)].link = to;
}

void MemoryTargetFiles::SetDescriptor(int fd, const std::string& path) {
  // Resolved now, so the file has to be in the tree already; a failure is stored as a negative
  // number, which LookDescriptor reports as EBADF.
  descriptors_[fd] = Walk(path, true);
}

int MemoryTargetFiles::OpenFolder(const std::string& path) {
  const int at = Walk(path, true);
  if (at < 0) return at;
  return entries_[at].type == Type::kFolder ? at : -ENOTDIR;
}

int MemoryTargetFiles::OpenChild(int folder, const std::string& name) {
  const auto child = entries_[folder].children.find(name);
  if (child == entries_[folder].children.end()) return -ENOENT;
  const Type type = entries_[child->second].type;
  // A link is not followed here: the caller has to read its text with ReadLink and decide where to
  // go.
  if (type == Type::kLink) return -ELOOP;
  return type == Type::kFolder ? child->second : -ENOTDIR;
}

TargetFiles::Node MemoryTargetFiles::NodeOfEntry(int entry) const {
  Node node;
  const Entry& e = entries_[entry];
  node.type = e.type;
  node.key = {kDevice, static_cast<uint64_t>(e.inode)};
  node.writable = e.writable;
  node.links = 0;
  // The entry counts itself, so a file with one name has 1 link and a hard-linked pair has 2.
  for (const Entry& other : entries_) node.links += other.inode == e.inode;
  return node;
}

TargetFiles::Node MemoryTargetFiles::Look(int folder, const std::string& name) {
  const auto child = entries_[folder].children.find(name);
  if (child == entries_[folder].children.end()) return {};
  return NodeOfEntry(child->second);
}

FileKey MemoryTargetFiles::FolderKey(int folder) {
  return {kDevice, static_cast<uint64_t>(entries_[folder].inode)};
}

TargetFiles::Place MemoryTargetFiles::PlaceOf(int folder) {
  return entries_[folder].place;
}

bool MemoryTargetFiles::ReadLink(int folder, const std::string& name, std::string* to) {
  const auto child = entries_[folder].children.find(name);
  // On failure the caller's string is left untouched.
  if (child == entries_[folder].children.end()) return false;
  if (entries_[child->second].type != Type::kLink) return false;
  *to = entries_[child->second].link;
  return true;
}

TargetFiles::Node MemoryTargetFiles::LookDescriptor(int fd) {
  const auto open = descriptors_.find(fd);
  if (open == descriptors_.end() || open->second < 0) {
    Node node;
    node.error = EBADF;
    return node;
  }
  return NodeOfEntry(open->second);
}

}  // namespace ansiscope

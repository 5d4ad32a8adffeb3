#include "host/sources/art_sources.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/sources/art_names.h"
#include "host/sources/art_pack.h"
#include "host/sources/standard_input.h"
#include "render/formats/art_canvas.h"
#include "render/formats/sauce.h"

namespace ansiscope {

// One folder being walked: its names sorted, the next one to take.
struct ArtSources::Level {
  std::string path;    // with a '/' at the end
  std::string folder;  // its %d
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> names;
  size_t next = 0;
};

namespace {

constexpr int kNotRegular = -2;

// Opens a regular file for sniffing: its descriptor, -1 with errno set when it cannot be
// opened, kNotRegular for anything else. A file that became a pipe or a device since it was
// looked at opens without waiting and is closed again unread.
int OpenRegular(const std::string& path, struct stat* st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    return kNotRegular;
  }
  return fd;
}

bool StartsAsZip(int fd) {
  uint8_t signature[4];
  return ::pread(fd, signature, sizeof signature, 0) == 4 &&
         IsZipSignature(signature, sizeof signature);
}

// The folder operand's own name, the first component of its items' %d: "art" for "art/"
// and for "../art", the real folder's name for "." and "..".
std::string FolderOwnName(const std::string& operand) {
  std::string name(LastComponent(operand));
  if (name.empty() || name == "." || name == "..") {
    if (char* real = ::realpath(operand.c_str(), nullptr)) {
      name = LastComponent(real);
      std::free(real);
    }
  }
  return SafeNamePart(name);
}

std::string WithoutTrailingSlash(const std::string& path) {
  return path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

}  // namespace

ArtSources::ArtSources(std::vector<std::string> operands, const ArtLimits& limits)
    : operands_(std::move(operands)), pack_(std::make_unique<ArtPack>()), limits_(limits) {}

ArtSources::~ArtSources() = default;

ArtStep ArtSources::Next(ArtItem* item, std::string* refusal) {
  for (;;) {
    if (pack_->is_open()) {
      const ArtStep step = pack_->Next(item, refusal, &counts_);
      item->operand = current_operand_;
      if (step != ArtStep::kEnd) return step;
      continue;
    }
    ArtStep step;
    if (!levels_.empty()) {
      step = StepFolder(item, refusal);
    } else if (next_operand_ < operands_.size()) {
      current_operand_ = next_operand_;
      step = StartOperand(operands_[next_operand_++], item, refusal);
    } else {
      return ArtStep::kEnd;
    }
    item->operand = current_operand_;
    if (step == ArtStep::kItem) ++counts_.items;
    if (step == ArtStep::kRefused) ++counts_.refused;
    if (step != ArtStep::kEnd) return step;
  }
}

ArtStep ArtSources::TakeStandardInput(ArtItem* item, std::string* refusal) {
  ReadStandardInputAhead(kStandardInputLookBytes);
  const StandardInputAhead& in = StandardInputRead();
  const std::string_view head = std::string_view(in.bytes).substr(0, kArtHeadBytes);
  SauceRecord record;
  ArtSauce sauce;
  const bool have_sauce = in.whole && ParseSauce(in.bytes, &record);
  if (have_sauce) sauce = ArtSauceOf(record);
  const ArtFormat format = DetectArtFormat("", have_sauce ? &sauce : nullptr, head);
  if (format == ArtFormat::kPack) {
    if (!ReadStandardInputAhead(limits_.member_bytes + 1, false) || !in.whole) {
      *refusal = "standard input: a ZIP pack " +
                 (in.error != 0 ? std::string("cut short: ") + std::strerror(in.error)
                                : "of more than " + std::to_string(limits_.member_bytes >> 20) +
                                      " MiB: refused");
      return ArtStep::kRefused;
    }
    return pack_->OpenMemory(in.bytes.data(), in.bytes.size(), "standard input", "stdin", limits_,
                             refusal)
               ? ArtStep::kEnd
               : ArtStep::kRefused;
  }
  // Art is drawn from all of its bytes, text is read on as the program goes.
  if (format != ArtFormat::kNone) ReadStandardInputAhead(kArtFileMaxBytes + 1, false);
  item->place = ArtPlace::kStandardInput;
  item->label = "-";
  item->file_name = item->stem = "stdin";
  item->folder.clear();
  item->path = "-";
  item->bytes.clear();
  return ArtStep::kItem;
}

ArtStep ArtSources::StartOperand(const std::string& operand, ArtItem* item, std::string* refusal) {
  if (operand == "-") return TakeStandardInput(item, refusal);
  struct stat st;
  // Only regular files are opened to sniff: a pipe or a device would give up its data.
  if (::stat(operand.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      const std::string path = operand.back() == '/' ? operand : operand + "/";
      return OpenFolder(path, FolderOwnName(operand), /*follow=*/true, refusal);
    }
    if (S_ISREG(st.st_mode)) {
      const int fd = OpenRegular(operand, &st);
      if (fd >= 0 && StartsAsZip(fd)) {
        return OpenPack(fd, operand, SafeNamePart(StemOf(LastComponent(operand))), refusal);
      }
      if (fd >= 0) ::close(fd);
    }
  }
  // The program opens it itself, and says "File Not Found." when it cannot.
  const std::string_view name = LastComponent(operand);
  item->place = ArtPlace::kPath;
  item->label = HarmlessText(operand);
  item->file_name = SafeNamePart(name);
  item->stem = SafeNamePart(StemOf(name));
  item->folder.clear();
  item->path = operand;
  item->bytes.clear();
  return ArtStep::kItem;
}

ArtStep ArtSources::OpenFolder(const std::string& path, std::string folder, bool follow,
                               std::string* refusal) {
  const std::string label = HarmlessText(WithoutTrailingSlash(path));
  auto fail = [&](const char* what) {
    *refusal = label + ": " + what + ": " + std::strerror(errno);
    return ArtStep::kRefused;
  };
  // A folder found inside one is opened without following a link that replaced it since.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return fail("cannot open the folder");
  Level level;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return fail("cannot open the folder");
  }
  // A bind mount can hold its own parent: such a folder is not walked again.
  for (const Level& outer : levels_) {
    if (outer.device == st.st_dev && outer.inode == st.st_ino) {
      ::close(fd);
      *refusal = label + ": refused: a folder inside itself";
      return ArtStep::kRefused;
    }
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return fail("cannot open the folder");
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") level.names.emplace_back(name);
    errno = 0;
  }
  const int read_errno = errno;
  ::closedir(dir);
  if (read_errno != 0) {
    errno = read_errno;
    return fail("cannot read the folder");
  }
  // Byte order of the names, so that a folder's files come in one run and in the order
  // of their paths.
  std::sort(level.names.begin(), level.names.end());
  level.path = path;
  level.folder = std::move(folder);
  level.device = st.st_dev;
  level.inode = st.st_ino;
  levels_.push_back(std::move(level));
  return ArtStep::kEnd;
}

ArtStep ArtSources::StepFolder(ArtItem* item, std::string* refusal) {
  Level& top = levels_.back();
  if (top.next == top.names.size()) {
    levels_.pop_back();
    return ArtStep::kEnd;
  }
  const std::string name = std::move(top.names[top.next++]);
  const std::string path = top.path + name;
  const std::string folder = top.folder;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    *refusal = HarmlessText(path) + ": cannot read: " + std::strerror(errno);
    return ArtStep::kRefused;
  }
  if (S_ISDIR(st.st_mode)) {
    return OpenFolder(path + "/", folder + "/" + SafeNamePart(name), /*follow=*/false, refusal);
  }
  // A link to a file is read; a link to a folder is not followed (it could lead back up).
  const bool regular = S_ISLNK(st.st_mode) ? ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                                           : S_ISREG(st.st_mode);
  if (!regular) {
    ++counts_.skipped;
    return ArtStep::kEnd;
  }
  return TakeFile(path, name, folder, item, refusal);
}

ArtStep ArtSources::TakeFile(const std::string& path, const std::string& name,
                             const std::string& folder, ArtItem* item, std::string* refusal) {
  struct stat st;
  const int fd = OpenRegular(path, &st);
  if (fd == kNotRegular) {
    ++counts_.skipped;
    return ArtStep::kEnd;
  }
  if (fd < 0) {
    *refusal = HarmlessText(path) + ": cannot open: " + std::strerror(errno);
    return ArtStep::kRefused;
  }
  if (StartsAsZip(fd))
    return OpenPack(fd, path, folder + "/" + SafeNamePart(StemOf(name)), refusal);
  bool art = HasArtExtension(name);
  if (!art) {
    char head[kArtHeadBytes];
    char tail[128];
    const ssize_t head_bytes = ::pread(fd, head, sizeof head, 0);
    const bool have_tail =
        st.st_size >= 128 && ::pread(fd, tail, sizeof tail, st.st_size - 128) == 128;
    art = IsArtFile(name, std::string_view(head, head_bytes > 0 ? head_bytes : 0),
                    std::string_view(tail, have_tail ? sizeof tail : 0));
  }
  ::close(fd);
  if (!art) {
    ++counts_.skipped;
    return ArtStep::kEnd;
  }
  item->place = ArtPlace::kPath;
  item->label = HarmlessText(path);
  item->file_name = SafeNamePart(name);
  item->stem = SafeNamePart(StemOf(name));
  item->folder = folder;
  item->path = path;
  item->bytes.clear();
  return ArtStep::kItem;
}

ArtStep ArtSources::OpenPack(int fd, const std::string& path, std::string folder,
                             std::string* refusal) {
  struct stat st;
  const std::string label = HarmlessText(path);
  if (::fstat(fd, &st) == 0) packs_.push_back({st.st_dev, st.st_ino, label});
  return pack_->OpenFd(fd, label, std::move(folder), limits_, refusal) ? ArtStep::kEnd
                                                                       : ArtStep::kRefused;
}

}  // namespace ansiscope

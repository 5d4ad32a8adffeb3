#include "host/sources/art_pack.h"

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "host/sources/art_names.h"
#include "host/sources/libarchive_calls.h"
#include "render/formats/art_canvas.h"

namespace ansiscope {

namespace {

constexpr size_t kBlockBytes = 64 * 1024;

// The library's calls; only reached once a pack has started, which loaded it.
const LibArchive& Lib() {
  std::string unused;
  return *LoadLibArchive(&unused);
}

// libarchive converts member names into the thread's locale, and in the C locale a name
// stored as UTF-8 converts to nothing; under C.UTF-8 every name comes as stored.
class Utf8Names {
 public:
  Utf8Names() {
    static const locale_t kUtf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (kUtf8) previous_ = uselocale(kUtf8);
  }
  ~Utf8Names() {
    if (previous_) uselocale(previous_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

std::string ArchiveError(struct archive* a) {
  const char* text = Lib().error_string(a);
  return HarmlessText(text ? text : "unknown error");
}

// Capacity for want bytes, grown to exactly the size asked, so that a member's buffer
// never runs far past the bound.
void Reserve(std::string* bytes, size_t want) {
  if (bytes->capacity() >= want) return;
  std::string grown;
  grown.reserve(want);
  grown.assign(*bytes);
  bytes->swap(grown);
}

std::string OverTheBound(uint64_t bytes) {
  constexpr uint64_t kMiB = 1 << 20;
  return "over " + (bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                                      : std::to_string(bytes) + " bytes");
}

// The member's name split at '/' and at '\' (which DOS packers wrote), without empty and
// "." components. False when the name is absolute or climbs with "..", why set.
bool SplitMemberName(std::string_view name, std::vector<std::string_view>* parts,
                     const char** why) {
  parts->clear();
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
    *why = "an absolute path";
    return false;
  }
  size_t begin = 0;
  while (begin <= name.size()) {
    size_t end = name.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(begin, end - begin);
    if (part == "..") {
      *why = "a '..' component";
      return false;
    }
    if (!part.empty() && part != ".") parts->push_back(part);
    begin = end + 1;
  }
  return true;
}

// The member's compression, from the format name libarchive gives each ZIP entry ("ZIP 2.0
// (deflation)"), when it is not one whose decoder's memory is bounded whatever the file
// says: LZMA, xz and PPMd take a dictionary as large as the member's header asks (4 GiB
// from a pack of 300 bytes), zstd a window of up to 128 MiB. The art scene's packs are
// stored or deflated. Null for stored, deflated and bzip2 members.
const char* UnboundedMethod(struct archive* archive) {
  const char* format = Lib().format_name(archive);
  const std::string_view name = format ? format : "";
  const size_t open = name.rfind('(');
  const std::string_view method =
      open == std::string_view::npos ? name : name.substr(open + 1, name.size() - open - 2);
  for (std::string_view bounded : {"uncompressed", "deflation", "bzip"}) {
    if (method == bounded) return nullptr;
  }
  static thread_local std::string said;
  said = HarmlessText(std::string(method.empty() ? "an unknown method" : method));
  return said.c_str();
}

}  // namespace

bool ArtPack::OpenFd(int fd, std::string label, std::string folder, const ArtLimits& limits,
                     std::string* refusal) {
  Close();
  fd_ = fd;
  struct stat st;
  const uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  if (!Start(std::move(label), std::move(folder), limits, size, refusal)) return false;
  if (!OpenReader()) {
    *refusal = label_ + ": cannot read the pack: " + ArchiveError(archive_);
    Close();
    return false;
  }
  return true;
}

bool ArtPack::OpenMemory(const void* data, size_t size, std::string label, std::string folder,
                         const ArtLimits& limits, std::string* refusal) {
  Close();
  data_ = data;
  size_ = size;
  if (!Start(std::move(label), std::move(folder), limits, size, refusal)) return false;
  if (!OpenReader()) {
    *refusal = label_ + ": cannot read the pack: " + ArchiveError(archive_);
    Close();
    return false;
  }
  return true;
}

bool ArtPack::Start(std::string label, std::string folder, const ArtLimits& limits, uint64_t bytes,
                    std::string* refusal) {
  label_ = std::move(label);
  folder_ = std::move(folder);
  limits_ = limits;
  pack_bytes_ = bytes;
  bytes_given_ = 0;
  headers_read_ = 0;
  cannot_go_on_.clear();
  std::string why;
  if (!LoadLibArchive(&why)) {
    *refusal = label_ + ": cannot read the pack: " + why;
    Close();
    return false;
  }
  archive_ = Lib().read_new();
  // ZIP only, with no outer compression: a pack is found by its ZIP signature.
  if (!archive_ || Lib().read_support_format_zip(archive_) < ARCHIVE_WARN) {
    *refusal = label_ + ": cannot read the pack: out of memory";
    Close();
    return false;
  }
  if (!block_) block_ = std::make_unique<char[]>(kBlockBytes);
  return true;
}

bool ArtPack::OpenReader() {
  Utf8Names names;
  if (fd_ >= 0) return Lib().read_open_fd(archive_, fd_, kBlockBytes) == ARCHIVE_OK;
  return Lib().read_open_memory(archive_, data_, size_) == ARCHIVE_OK;
}

bool ArtPack::Reopen(uint64_t members) {
  Lib().read_free(archive_);
  archive_ = Lib().read_new();
  if (!archive_ || Lib().read_support_format_zip(archive_) < ARCHIVE_WARN) return false;
  if (fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) != 0) return false;
  if (!OpenReader()) return false;
  Utf8Names names;
  for (uint64_t i = 0; i < members; ++i) {
    struct archive_entry* entry = nullptr;
    if (Lib().read_next_header(archive_, &entry) < ARCHIVE_WARN) return false;
  }
  return true;
}

void ArtPack::Close() {
  if (archive_) Lib().read_free(archive_);
  archive_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  data_ = nullptr;
  size_ = 0;
}

ArtStep ArtPack::FailPack(const std::string& why, std::string* refusal, ArtCounts* counts) {
  *refusal = label_ + ": cannot read the pack: " + why;
  ++counts->refused;
  Close();
  return ArtStep::kRefused;
}

ArtPack::Read ArtPack::ReadMember(std::string* bytes, uint64_t expected, std::string* why) {
  bytes->clear();
  // Sizes the headers give are a hint for the buffer only: the bound holds on what comes.
  if (expected <= limits_.member_bytes) Reserve(bytes, static_cast<size_t>(expected));
  const int64_t start = Lib().filter_bytes(archive_, -1);
  // Everything the pack's members may give all together before it counts as a bomb.
  const uint64_t pack_bound = std::max(limits_.bomb_min_bytes, limits_.bomb_ratio * pack_bytes_);
  for (;;) {
    const la_ssize_t n = Lib().read_data(archive_, block_.get(), kBlockBytes);
    if (n == 0) return Read::kWhole;
    if (n < 0) {
      *why = ArchiveError(archive_);
      return n == ARCHIVE_FATAL ? Read::kUnreadable : Read::kRefused;
    }
    const uint64_t got = static_cast<uint64_t>(n);
    bytes_given_ += got;
    if (bytes->size() + got > limits_.member_bytes) {
      *why = OverTheBound(limits_.member_bytes);
      return Read::kRefused;
    }
    Reserve(bytes, std::min<size_t>(std::max(2 * bytes->capacity(), bytes->size() + got),
                                    limits_.member_bytes));
    bytes->append(block_.get(), got);
    const uint64_t consumed =
        static_cast<uint64_t>(std::max<int64_t>(Lib().filter_bytes(archive_, -1) - start, 1));
    if (bytes->size() > limits_.bomb_min_bytes && bytes->size() > limits_.bomb_ratio * consumed) {
      *why = "expands over " + std::to_string(limits_.bomb_ratio) + ":1 (a zip bomb)";
      return Read::kRefused;
    }
    if (bytes_given_ > pack_bound) {
      *why = "its members expand over " + std::to_string(limits_.bomb_ratio) +
             ":1 all together (a zip bomb)";
      return Read::kPackFailed;
    }
  }
}

ArtPack::Header ArtPack::CheckHeader(struct archive_entry* entry, const char* stored,
                                     const std::string& name, std::vector<std::string_view>* parts,
                                     std::string* why) {
  const mode_t type = Lib().entry_filetype(entry);
  if (type == AE_IFDIR) return Header::kFolder;  // folders are only the paths of their files
  auto refuse = [why](std::string text) {
    *why = std::move(text);
    return Header::kRefused;
  };
  const char* split_why = nullptr;
  if (!SplitMemberName(name, parts, &split_why)) return refuse(split_why);
  if (Lib().entry_hardlink(entry)) return refuse("a hard link");
  if (type == AE_IFLNK) return refuse("a symbolic link");
  if (type == AE_IFCHR || type == AE_IFBLK) return refuse("a device");
  if (type != AE_IFREG) return refuse("not a regular file");
  if (!stored) return refuse("a name that does not convert from its character set");
  if (parts->empty()) return refuse("no file name");
  // What macOS's archiver adds: resource forks of the files, under their own names.
  if ((*parts)[0] == "__MACOSX") return Header::kSkipped;
  // Left unread, the pack goes on past it; art by its name is said, the rest skipped.
  if (Lib().entry_is_encrypted(entry)) {
    if (HasArtExtension(parts->back())) return refuse("encrypted (no password is asked for)");
    return Header::kSkipped;
  }
  if (const char* method = UnboundedMethod(archive_)) {
    return refuse(std::string("compressed with ") + method +
                  " (only stored, deflated and bzip2 members are read)");
  }
  return Header::kRead;
}

ArtStep ArtPack::Next(ArtItem* item, std::string* refusal, ArtCounts* counts) {
  Utf8Names names;
  std::vector<std::string_view> parts;
  if (!cannot_go_on_.empty()) {
    const std::string why = cannot_go_on_;
    cannot_go_on_.clear();
    return FailPack(why, refusal, counts);
  }
  while (archive_) {
    struct archive_entry* entry = nullptr;
    const int r = Lib().read_next_header(archive_, &entry);
    if (r == ARCHIVE_EOF) {
      Close();
      return ArtStep::kEnd;
    }
    if (r < ARCHIVE_WARN) return FailPack(ArchiveError(archive_), refusal, counts);
    ++headers_read_;
    const char* stored = Lib().entry_pathname(entry);
    const std::string name = PackNameAsUtf8(stored ? stored : "?");
    const std::string member_label = label_ + ":" + HarmlessText(name);
    auto refuse = [&](std::string_view why) {
      *refusal = member_label + ": refused: ";
      refusal->append(why);
      ++counts->refused;
      return ArtStep::kRefused;
    };
    std::string why;
    const Header header = CheckHeader(entry, stored, name, &parts, &why);
    if (header == Header::kRefused) return refuse(why);
    if (header != Header::kRead) {
      if (header == Header::kSkipped) ++counts->skipped;
      continue;
    }
    const uint64_t expected =
        Lib().entry_size_is_set(entry) ? static_cast<uint64_t>(Lib().entry_size(entry)) : 0;
    if (expected > limits_.member_bytes) {
      return refuse(OverTheBound(limits_.member_bytes));
    }
    std::string read_why;
    switch (ReadMember(&item->bytes, expected, &read_why)) {
      case Read::kWhole:
        break;
      case Read::kRefused:
        item->bytes.clear();
        return refuse(read_why);
      case Read::kUnreadable:
        item->bytes.clear();
        // The reader stops at such an error: from the start again, past this member.
        if (!Reopen(headers_read_)) cannot_go_on_ = "unreadable past " + HarmlessText(name);
        return refuse("unreadable: " + read_why);
      case Read::kPackFailed:
        item->bytes.clear();
        return FailPack(read_why + " (at " + HarmlessText(name) + ")", refusal, counts);
    }
    const std::string_view file_name = parts.back();
    if (!IsArtFile(file_name, std::string_view(item->bytes).substr(0, kArtHeadBytes),
                   item->bytes)) {
      ++counts->skipped;
      continue;
    }
    item->place = ArtPlace::kMemory;
    item->label = member_label;
    item->file_name = SafeNamePart(file_name);
    item->stem = SafeNamePart(StemOf(file_name));
    item->folder = folder_;
    for (size_t i = 0; i + 1 < parts.size(); ++i) item->folder += "/" + SafeNamePart(parts[i]);
    item->path.clear();
    ++counts->items;
    return ArtStep::kItem;
  }
  return ArtStep::kEnd;
}

}  // namespace ansiscope

// One ZIP pack read in place, member by member, under the bounds of ArtLimits: its art
// members as items in memory, the others skipped, the hostile ones refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/sources/art_sources.h"

struct archive;
struct archive_entry;

namespace ansiscope {

class ArtPack {
 public:
  ArtPack() = default;
  ~ArtPack() { Close(); }
  ArtPack(const ArtPack&) = delete;
  ArtPack& operator=(const ArtPack&) = delete;

  // Starts on the pack in the open file fd (which the pack closes) or in data (which must
  // outlive the pack). label names the pack in messages ("art/acid-96.zip"), folder is its
  // own %d ("art/acid-96"). False with a refusal line when libarchive cannot start.
  bool OpenFd(int fd, std::string label, std::string folder, const ArtLimits& limits,
              std::string* refusal);
  bool OpenMemory(const void* data, size_t size, std::string label, std::string folder,
                  const ArtLimits& limits, std::string* refusal);
  // The next art member, a refusal, or kEnd once the pack is done (it is then closed).
  // Counts what it gives and skips into *counts. A pack that stops being readable gives
  // one refusal line for itself and ends.
  ArtStep Next(ArtItem* item, std::string* refusal, ArtCounts* counts);
  bool is_open() const { return archive_ != nullptr; }
  void Close();

 private:
  // A member read whole, refused (the pack goes on), unreadable (the pack's reader has
  // stopped: it is opened again past the member), or the end of the whole pack.
  enum class Read { kWhole, kRefused, kUnreadable, kPackFailed };
  // A member's header: to be read, a folder (only the path of its files), skipped without
  // a word (macOS's resource forks, an encrypted file that is not art), or refused.
  enum class Header { kRead, kFolder, kSkipped, kRefused };
  bool Start(std::string label, std::string folder, const ArtLimits& limits, uint64_t bytes,
             std::string* refusal);
  // The reader from the start again, past the first `members` headers; false where the
  // pack cannot be read again (a pipe) or not that far.
  bool Reopen(uint64_t members);
  bool OpenReader();
  // What the header of a member named name (stored: as the pack has it, null when it
  // does not convert) lets be done with it; parts: its name's parts; why: a refusal's.
  Header CheckHeader(struct archive_entry* entry, const char* stored, const std::string& name,
                     std::vector<std::string_view>* parts, std::string* why);
  Read ReadMember(std::string* bytes, uint64_t expected, std::string* why);
  ArtStep FailPack(const std::string& why, std::string* refusal, ArtCounts* counts);

  struct archive* archive_ = nullptr;
  int fd_ = -1;
  const void* data_ = nullptr;  // a pack in memory
  size_t size_ = 0;
  uint64_t headers_read_ = 0;  // members met so far, folders included
  std::string cannot_go_on_;   // why the pack ends after the member just refused
  std::string label_;
  std::string folder_;
  ArtLimits limits_;
  uint64_t pack_bytes_ = 0;        // the pack's own size
  uint64_t bytes_given_ = 0;       // what its members have given so far, all together
  std::unique_ptr<char[]> block_;  // one block of a member's bytes as libarchive gives them
};

}  // namespace ansiscope

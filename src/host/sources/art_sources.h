// The art a run shows: the command line's FILE operands expanded, one item at a time,
// into plain files, the art files under folders and the art members of ZIP packs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/dos.h"

namespace ansiscope {

// The bounds a pack's members are read under.
struct ArtLimits {
  // A member larger than this is refused; it is also the most a member takes in memory.
  uint64_t member_bytes = 64ull << 20;
  // A member is a zip bomb once it has given more than bomb_min_bytes at more than
  // bomb_ratio bytes for each compressed byte; a pack, once its members together have given
  // more than bomb_min_bytes and bomb_ratio times its size. Real ANSI art deflates 4:1 to
  // 16:1, files of 2 MiB too; only long runs of one byte come near deflate's ceiling of
  // about 1030:1. A small file may pass the ratio, a big one the size: both are still art.
  uint64_t bomb_min_bytes = 1ull << 20;
  uint64_t bomb_ratio = 200;
};

// Where an item's bytes are.
enum class ArtPlace {
  kStandardInput,  // the operand "-": the program reads standard input
  kPath,           // a file the program opens by path
  kMemory,         // a pack member, in bytes
};

// One art item of a run.
struct ArtItem {
  ArtPlace place = ArtPlace::kPath;
  // For messages, control characters replaced: "pack.zip:dir/art.ans", "folder/sub/x.ans",
  // or the operand as given.
  std::string label;
  // %f: the file's own name; %n: that name without its extension; %d: its folder within
  // the pack or folder operand, led by the pack's or folder's own name ("acid-96/sub"),
  // empty for a plain operand. No component holds '/', control characters, or is "..".
  std::string file_name;
  std::string stem;
  std::string folder;
  std::string path;    // kPath: the path to open, bytes as on disk; kStandardInput: "-"
  std::string bytes;   // kMemory: the member's bytes (standard input's: StandardInputRead)
  size_t operand = 0;  // the FILE operand it came from, counted from 0
};

// What ArtSources::Next gives.
enum class ArtStep {
  kItem,     // the next item
  kRefused,  // a member, pack or folder that is not read, with a line saying why
  kEnd,      // no more operands
};

// What a walk has met so far.
struct ArtCounts {
  uint64_t items = 0;
  uint64_t skipped = 0;  // files and members that are not art
  uint64_t refused = 0;  // refusal lines given
};

class ArtPack;

// The operands' items in order, read as they are asked for: a folder's names are held one
// folder level at a time, a pack's bytes one member at a time.
class ArtSources {
 public:
  explicit ArtSources(std::vector<std::string> operands, const ArtLimits& limits = {});
  ~ArtSources();
  ArtSources(const ArtSources&) = delete;
  ArtSources& operator=(const ArtSources&) = delete;

  // The next item into *item, or a refusal line into *refusal ("pack.zip:../x.ans:
  // refused: a '..' component"), or the end. The item stays valid until the next call.
  ArtStep Next(ArtItem* item, std::string* refusal);
  // The counts so far; the totals once Next gave kEnd.
  const ArtCounts& counts() const { return counts_; }
  // The packs opened so far, by device and inode, with the label messages give them.
  struct PackFile {
    dev_t device;
    ino_t inode;
    std::string label;
  };
  const std::vector<PackFile>& packs() const { return packs_; }

 private:
  struct Level;
  // Each gives an item or a refusal, or kEnd when it has given nothing but set up what
  // Next reads from (a folder level, a pack).
  ArtStep StartOperand(const std::string& operand, ArtItem* item, std::string* refusal);
  ArtStep OpenFolder(const std::string& path, std::string folder, bool follow,
                     std::string* refusal);
  ArtStep StepFolder(ArtItem* item, std::string* refusal);
  ArtStep TakeFile(const std::string& path, const std::string& name, const std::string& folder,
                   ArtItem* item, std::string* refusal);
  // "-": standard input read ahead; a pack in it is opened from memory.
  ArtStep TakeStandardInput(ArtItem* item, std::string* refusal);

  std::vector<std::string> operands_;
  size_t next_operand_ = 0;
  size_t current_operand_ = 0;  // the operand being walked
  std::vector<Level> levels_;
  std::unique_ptr<ArtPack> pack_;
  ArtStep OpenPack(int fd, const std::string& path, std::string folder, std::string* refusal);

  ArtLimits limits_;
  ArtCounts counts_;
  std::vector<PackFile> packs_;
};

}  // namespace ansiscope

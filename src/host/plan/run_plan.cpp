/*
 * Builds a FileRun from an operand or an art item: identity fields first, then the output paths
 * expanded from the option patterns. Both MakeFileRun overloads end in NameOutputs, which reads
 * the name, stem and folder already set, so that call has to stay last. Beside each expanded path
 * it keeps how many leading bytes the user wrote rather than a pattern. The other functions answer
 * questions about patterns and operands without needing a run.
 */
#include "host/plan/run_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/sources/art_names.h"
#include "host/sources/file_read.h"
#include "host/sources/standard_input.h"
#include "render/cp437.h"

namespace ansiscope {

namespace {

// Trailing slashes go first, so "art/" gives "art" and not an empty name; "/" alone gives "".
std::string BaseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The name without its last extension; a leading dot is no extension.
std::string Stem(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Steps over escapes two bytes at a time, so "%%n" is a literal percent and an n, not %n. A lone %
// at the end is no escape.
bool PatternHas(const std::string& pattern, char escape) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (pattern[i + 1] == escape) return true;
    ++i;
  }
  return false;
}

void NameOutputs(const HostOptions& options, FileRun* run) {
  for (int k = 0; k < kPathOutputKinds; ++k) {
    if (!options.outputs[k]) continue;
    run->outputs[k] = ExpandPattern(*options.outputs[k], *run);
    // %% in the written part expands to one byte: it is measured expanded.
    const std::string& pattern = *options.outputs[k];
    // For "out/%%/%n.png" the fixed part is the 7 bytes "out/%%/", which expand to the 6 of
    // "out/%/".
    run->fixed_bytes[k] = ExpandPattern(pattern.substr(0, PatternFixedBytes(pattern)), *run).size();
  }
  run->print_screen = !options.AnyOutput();
  const int png = static_cast<int>(OutputKind::kPng);
  if (options.thumbnail_width > 0 && !run->outputs[png].empty()) {
    const int thumbnail = static_cast<int>(OutputKind::kThumbnail);
    run->outputs[thumbnail] = ThumbnailPath(run->outputs[png]);
    // Its name is made from the picture's: only the picture's folder was written.
    const size_t slash = run->outputs[png].find_last_of('/');
    const size_t folder_bytes = slash == std::string::npos ? 0 : slash + 1;
    // With a plain "out/a.png" the picture's 9 bytes are all fixed but the thumbnail's only 4,
    // "out/". With "out/%d/%n.png" the minimum keeps the folder %d made out of the count.
    run->fixed_bytes[thumbnail] = std::min(run->fixed_bytes[png], folder_bytes);
  }
}

}  // namespace

// The match is case-sensitive and needs a byte before the extension: "A.PNG" becomes
// "A.PNG.thumb.png".
std::string ThumbnailPath(const std::string& png) {
  const std::string extension = ".png";
  const bool has = png.size() > extension.size() &&
                   png.compare(png.size() - extension.size(), extension.size(), extension) == 0;
  return (has ? png.substr(0, png.size() - extension.size()) : png) + ".thumb.png";
}

// %d does not count, since files in one folder expand it alike.
bool PatternNamesTheFile(const std::string& pattern) {
  return PatternHas(pattern, 'n') || PatternHas(pattern, 'f');
}

size_t PatternFixedBytes(const std::string& pattern) {
  size_t escape = std::string::npos;
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (std::strchr("nfd", pattern[i + 1])) {
      escape = i;
      break;
    }
    ++i;
  }
  if (escape == std::string::npos) return pattern.size();
  // Searching back from the escape drops a half-written component: "out/pre%n.png" gives 4, not 7.
  const size_t slash = pattern.rfind('/', escape);
  return slash == std::string::npos ? 0 : slash + 1;
}

bool OperandHoldsSeveral(const std::string& operand) {
  if (operand == "-") {
    // Read ahead once for the process: the run takes the same bytes.
    ReadStandardInputAhead(kStandardInputLookBytes);
    const std::string& head = StandardInputRead().bytes;
    return IsZipSignature(reinterpret_cast<const uint8_t*>(head.data()), head.size());
  }
  struct stat st;
  if (stat(operand.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  // A FIFO or a device is turned away before the open, which could disturb its writer. O_NONBLOCK
  // covers a path replaced between the stat and the open.
  if (!S_ISREG(st.st_mode)) return false;
  const int fd = open(operand.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  uint8_t signature[4];
  // A file shorter than four bytes, or one that cannot be read, counts as a single file.
  const bool zip =
      pread(fd, signature, sizeof signature, 0) == 4 && IsZipSignature(signature, sizeof signature);
  close(fd);
  return zip;
}

std::string RunLabel(const ArtItem& item) {
  return item.place == ArtPlace::kStandardInput ? "standard input" : item.label;
}

int RunFileMissing(const FileRun& run) {
  // A member's program_file is the placeholder "member", not a path that could be looked up on
  // disk.
  return run.in_memory ? 0 : MissingReason(run.program_file);
}

FileRun MakeFileRun(const HostOptions& options, const ArtItem& item) {
  FileRun run;
  run.operand = item.place == ArtPlace::kStandardInput ? "-" : item.path;
  run.program_file = item.place == ArtPlace::kStandardInput ? "/dev/stdin"
                     : item.place == ArtPlace::kMemory      ? "member"
                                                            : item.path;
  run.in_memory = item.place == ArtPlace::kMemory;
  run.label = RunLabel(item);
  run.name = item.file_name;
  run.stem = item.stem;
  run.folder = item.folder;
  NameOutputs(options, &run);
  return run;
}

std::string ExpandPattern(std::string_view pattern, const FileRun& run) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A % that ends the pattern has nothing to escape and is copied as it stands.
    if (pattern[i] != '%' || i + 1 >= pattern.size()) {
      out.push_back(pattern[i]);
      continue;
    }
    switch (pattern[++i]) {
      case 'n':
        out += run.stem;
        break;
      case 'f':
        out += run.name;
        break;
      case 'd':
        out += run.folder;
        break;
      default:
        out.push_back(pattern[i]);  // %%
        break;
    }
  }
  // An empty folder leaves no empty component behind ("out/%d/%n.png" for a plain file),
  // and a relative pattern stays relative ("%d/%n.png" is "x.png", as it is written).
  for (size_t at; (at = out.find("//", 1)) != std::string::npos;) out.erase(at, 1);
  // The empty test guards the index: NameOutputs passes an empty piece when the fixed part is 0
  // bytes.
  if (!pattern.empty() && pattern[0] != '/')
    out.erase(0, std::min(out.find_first_not_of('/'), out.size()));
  return out;
}

// The folder stays empty here, so %d expands to nothing; for "-", "%n.png" gives "stdin.png".
FileRun MakeFileRun(const HostOptions& options, const std::string& operand) {
  FileRun run;
  run.operand = operand;
  const bool standard_input = operand == "-";
  run.program_file = standard_input ? "/dev/stdin" : operand;
  run.label = standard_input ? "standard input" : HarmlessText(operand);
  run.name = standard_input ? "stdin" : BaseName(operand);
  run.stem = Stem(run.name);
  NameOutputs(options, &run);
  return run;
}

}  // namespace ansiscope

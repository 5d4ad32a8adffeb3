#include "host/plan/run_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/sources/art_names.h"
#include "host/sources/file_read.h"
#include "host/sources/standard_input.h"
#include "output/output_file.h"
#include "render/cp437.h"

namespace ansiscope {

namespace {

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

bool PatternHas(const std::string& pattern, char escape) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (pattern[i + 1] == escape) return true;
    ++i;
  }
  return false;
}

void NameOutputs(const HostOptions& options, FileRun* run) {
  for (int k = 0; k < kOutputKinds; ++k) {
    if (!options.outputs[k]) continue;
    run->outputs[k] = ExpandPattern(*options.outputs[k], *run);
    run->make_folders = run->make_folders || PatternHas(*options.outputs[k], 'd');
  }
  run->print_screen = !options.AnyOutput();
  if (options.thumbnail_width > 0 && !run->output(OutputKind::kPng).empty()) {
    run->thumbnail = ThumbnailPath(run->output(OutputKind::kPng));
  }
}

}  // namespace

std::string ThumbnailPath(const std::string& png) {
  const std::string extension = ".png";
  const bool has = png.size() > extension.size() &&
                   png.compare(png.size() - extension.size(), extension.size(), extension) == 0;
  return (has ? png.substr(0, png.size() - extension.size()) : png) + ".thumb.png";
}

bool PatternNamesTheFile(const std::string& pattern) {
  return PatternHas(pattern, 'n') || PatternHas(pattern, 'f');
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
  if (!S_ISREG(st.st_mode)) return false;
  const int fd = open(operand.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  uint8_t signature[4];
  const bool zip =
      pread(fd, signature, sizeof signature, 0) == 4 && IsZipSignature(signature, sizeof signature);
  close(fd);
  return zip;
}

int RunFileMissing(const FileRun& run) {
  return run.in_memory ? 0 : MissingReason(run.program_file);
}

FileRun MakeFileRun(const HostOptions& options, const ArtItem& item) {
  FileRun run;
  run.operand = item.place == ArtPlace::kStandardInput ? "-" : item.path;
  run.program_file = item.place == ArtPlace::kStandardInput ? "/dev/stdin"
                     : item.place == ArtPlace::kMemory      ? "member"
                                                            : item.path;
  run.in_memory = item.place == ArtPlace::kMemory;
  run.label = item.place == ArtPlace::kStandardInput ? "standard input" : item.label;
  run.name = item.file_name;
  run.stem = item.stem;
  run.folder = item.folder;
  NameOutputs(options, &run);
  return run;
}

std::string ExpandPattern(std::string_view pattern, const FileRun& run) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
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
  // An empty folder leaves no empty component behind ("out/%d/%n.png" for a plain file).
  for (size_t at; (at = out.find("//", 1)) != std::string::npos;) out.erase(at, 1);
  return out;
}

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

bool PlanFileRuns(const HostOptions& options, std::vector<FileRun>* runs, std::string* error) {
  runs->clear();
  if (options.files.empty()) {
    *error = "no FILE given";
    return false;
  }
  if (options.files.size() > 1) {
    for (int k = 0; k < kOutputKinds; ++k) {
      const auto& pattern = options.outputs[k];
      if (pattern && !PatternNamesTheFile(*pattern)) {
        *error = "--" + std::string(kOutputOptions[k].option) + "=" + HarmlessText(*pattern) +
                 ": with several FILEs each output needs %n or %f in its path";
        return false;
      }
    }
  }
  for (const std::string& operand : options.files) runs->push_back(MakeFileRun(options, operand));
  // Every output of every run, against every file shown and every other output.
  struct Planned {
    const FileRun* run;
    int kind;
  };
  // The thumbnail beside a --png counts as one more output (kind kOutputKinds).
  auto path_of = [](const Planned& p) -> const std::string& {
    return p.kind == kOutputKinds ? p.run->thumbnail : p.run->outputs[p.kind];
  };
  auto option_of = [](const Planned& p) {
    return p.kind == kOutputKinds ? "thumbnail" : kOutputOptions[p.kind].option;
  };
  std::vector<Planned> planned;
  for (const FileRun& run : *runs) {
    for (int k = 0; k < kOutputKinds; ++k) {
      if (!run.outputs[k].empty()) planned.push_back({&run, k});
    }
    if (!run.thumbnail.empty()) planned.push_back({&run, kOutputKinds});
  }
  if (options.thumbnail_width > 0) {
    const std::string& png = *options.outputs[static_cast<int>(OutputKind::kPng)];
    if (png == "-" || png.rfind("/dev/", 0) == 0 || png.rfind("/proc/", 0) == 0) {
      *error = "--thumbnail is written beside the --png picture: --png=" + HarmlessText(png) +
               " names no file to put it beside";
      return false;
    }
  }
  for (size_t i = 0; i < planned.size(); ++i) {
    const std::string& path = path_of(planned[i]);
    const char* option = option_of(planned[i]);
    for (const FileRun& shown : *runs) {
      if (shown.operand != "-" && SameFile(path, shown.program_file)) {
        *error = "--" + std::string(option) + "=" + HarmlessText(path) + " is " + shown.label +
                 ", a file to be shown: it would be overwritten";
        return false;
      }
    }
    for (size_t j = 0; j < i; ++j) {
      const std::string& other = path_of(planned[j]);
      if (SameFile(path, other)) {
        *error = "--" + std::string(option_of(planned[j])) + " and --" + option +
                 " would both write " + HarmlessText(path);
        return false;
      }
    }
  }
  return true;
}

}  // namespace ansiscope

// Output files written whole or not at all: data goes to a temporary file beside the
// final name, which is renamed into place only once everything was written.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace ansiscope {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file; false with error() set on failure.
  bool Open(const std::string& path);
  bool Write(const void* data, size_t n);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  // Seeks in the temporary file (for headers patched at the end).
  bool Seek(long offset);
  // Flushes, syncs and renames; false with error() set on failure (the temporary is removed).
  bool Commit();
  // Drops the temporary file.
  void Abandon();
  FILE* stream() { return file_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  bool Fail(const char* what);
  FILE* file_ = nullptr;
  std::string path_;
  std::string temp_path_;
  std::string error_;
};

// Writes a whole file through OutputFile; on failure, error holds one line naming the path.
bool WriteWholeFile(const std::string& path, std::string_view data, std::string* error);

}  // namespace ansiscope

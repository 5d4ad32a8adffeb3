// Reading the files a run is given, with care for what is not a regular file: a named pipe
// is never opened to be looked at, since its writer would then go on.
#pragma once

#include <cstddef>
#include <string>

namespace ansiscope {

// The first n bytes of a regular file (nothing for a pipe, which would give them up).
std::string FileHead(const std::string& path, size_t n);
// A whole file of at most max bytes; false (errno set) when it cannot be read or is larger.
bool ReadWholeFile(const std::string& path, size_t max, std::string* bytes);
// The rest of an open file, of at most max bytes, read straight into *bytes; expected_size
// (the file's size, when known) sizes the first read. False with errno EFBIG when it is
// larger, EIO when a read fails.
bool ReadWholeFd(int fd, size_t expected_size, size_t max, std::string* bytes);
// Why a file cannot be shown, asked without opening it (opening a named pipe would wait for
// its writer and take what it sends); 0 when it looks there.
int MissingReason(const std::string& path);

}  // namespace ansiscope

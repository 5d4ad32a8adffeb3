// SAUCE: the description record that art editors append to a file after a Ctrl-Z.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ansiscope {

inline constexpr size_t kSauceRecordBytes = 128;
inline constexpr size_t kSauceCommentLineBytes = 64;

struct SauceRecord {
  // Texts as stored (CP437), trailing spaces and NULs removed.
  std::string title, author, group, date, font_name;
  uint32_t file_size = 0;
  uint8_t data_type = 0;
  uint8_t file_type = 0;
  uint16_t tinfo[4] = {};
  uint8_t flags = 0;
  std::vector<std::string> comments;
};

// The record at the end of the file's bytes (its last 128 bytes, with the comment block
// just before it when there is one); false when the file has none.
bool ParseSauce(const std::string& tail, SauceRecord* record);

// The record one field a line, in UTF-8; "no SAUCE record" when found is false.
std::string FormatSauce(const SauceRecord& record);

// Reads enough of the end of the file for the record and its comments. False with error
// set (one line naming the file) when the file cannot be read.
bool ReadSauce(const std::string& path, SauceRecord* record, bool* found, std::string* error);

// --info: prints the record of the file at path; the exit code (0; 74 when it cannot be
// read or printed).
int PrintSauceInfo(const std::string& path);

}  // namespace ansiscope

// libarchive, opened when the first pack is read: a run that reads no pack maps none of
// it (nor the compression, XML and Unicode libraries it pulls in).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace ansiscope {

// The calls the pack reader makes, by their libarchive names without "archive_".
struct LibArchive {
  decltype(&::archive_read_new) read_new;
  decltype(&::archive_read_support_format_zip) read_support_format_zip;
  decltype(&::archive_read_open_fd) read_open_fd;
  decltype(&::archive_read_open_memory) read_open_memory;
  decltype(&::archive_read_next_header) read_next_header;
  decltype(&::archive_read_data) read_data;
  decltype(&::archive_read_free) read_free;
  decltype(&::archive_filter_bytes) filter_bytes;
  decltype(&::archive_format_name) format_name;
  decltype(&::archive_error_string) error_string;
  decltype(&::archive_entry_pathname) entry_pathname;
  decltype(&::archive_entry_filetype) entry_filetype;
  decltype(&::archive_entry_hardlink) entry_hardlink;
  decltype(&::archive_entry_is_encrypted) entry_is_encrypted;
  decltype(&::archive_entry_size_is_set) entry_size_is_set;
  decltype(&::archive_entry_size) entry_size;
};

// Loads the library once (thread-safe); null with *error saying why when it does not.
const LibArchive* LoadLibArchive(std::string* error);

}  // namespace ansiscope

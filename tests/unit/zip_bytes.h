// ZIP packs made in memory for tests, by libarchive.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <utility>
#include <vector>

namespace ansiscope::testing {

// Write callback for libarchive: `out` is the string that Zip passes to archive_write_open, and
// returning n reports the whole block as consumed.
inline la_ssize_t AppendZipBytes(struct archive*, void* out, const void* buf, size_t n) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
  return static_cast<la_ssize_t>(n);
}

// A pack of the members (name, bytes), in order.
inline std::string Zip(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string zip;
  struct archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  // Without this, libarchive pads the final block with zeros to its full block size; 1 ends the
  // string right after the pack's last byte.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(a, &zip, nullptr, AppendZipBytes, nullptr);
  for (const auto& [name, data] : members) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    // The size must be set before the header is written, since libarchive drops data beyond it.
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
  }
  // Closing writes the central directory and flushes buffered bytes into zip, so it must come
  // before the return.
  archive_write_close(a);
  archive_write_free(a);
  return zip;
}

}  // namespace ansiscope::testing

/*
 * Fills a table of function pointers from libarchive at run time, so that the program can start
 * without the library. LoadLibArchive runs Load once for the process; Load opens the library and
 * has Bind look up each call. The outcome, table or error, is then the same for every caller.
 */
#include "host/sources/libarchive_calls.h"

#include <dlfcn.h>

#include "render/cp437.h"

// The library's name as the dynamic loader knows it, the one this program was built with.
#ifndef ANSISCOPE_LIBARCHIVE_SONAME
#define ANSISCOPE_LIBARCHIVE_SONAME "libarchive.so.13"
#endif

namespace ansiscope {

namespace {

// Fn is deduced from the table's field, whose type comes from libarchive's own header, so the
// pointer gets the declared signature. The name is a plain string and must match the field by
// hand.
template <typename Fn>
bool Bind(void* handle, const char* name, Fn* fn, std::string* error) {
  *fn = reinterpret_cast<Fn>(dlsym(handle, name));
  if (!*fn) *error = std::string(ANSISCOPE_LIBARCHIVE_SONAME " has no ") + name;
  return *fn != nullptr;
}

bool Load(LibArchive* la, std::string* error) {
  // RTLD_NOW makes unresolved functions fail here and not at a later call; RTLD_LOCAL keeps the
  // library's symbols from serving other libraries' lookups. The handle stays open because the
  // table points into the library.
  void* handle = dlopen(ANSISCOPE_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    *error = "packs are read with libarchive, which does not load: " +
             HarmlessText(why ? why : ANSISCOPE_LIBARCHIVE_SONAME);
    return false;
  }
  // The chain stops at the first missing name, so the error tells that one and later fields stay
  // null.
  return Bind(handle, "archive_read_new", &la->read_new, error) &&
         Bind(handle, "archive_read_support_format_zip", &la->read_support_format_zip, error) &&
         Bind(handle, "archive_read_open_fd", &la->read_open_fd, error) &&
         Bind(handle, "archive_read_open_memory", &la->read_open_memory, error) &&
         Bind(handle, "archive_read_next_header", &la->read_next_header, error) &&
         Bind(handle, "archive_read_data", &la->read_data, error) &&
         Bind(handle, "archive_read_free", &la->read_free, error) &&
         Bind(handle, "archive_filter_bytes", &la->filter_bytes, error) &&
         Bind(handle, "archive_format_name", &la->format_name, error) &&
         Bind(handle, "archive_error_string", &la->error_string, error) &&
         Bind(handle, "archive_entry_pathname", &la->entry_pathname, error) &&
         Bind(handle, "archive_entry_filetype", &la->entry_filetype, error) &&
         Bind(handle, "archive_entry_hardlink", &la->entry_hardlink, error) &&
         Bind(handle, "archive_entry_is_encrypted", &la->entry_is_encrypted, error) &&
         Bind(handle, "archive_entry_size_is_set", &la->entry_size_is_set, error) &&
         Bind(handle, "archive_entry_size", &la->entry_size, error);
}

}  // namespace

const LibArchive* LoadLibArchive(std::string* error) {
  // Packs are opened on the jobs' threads too: a function-local static loads it once.
  static std::string first_error;
  static LibArchive table;
  // Other threads wait until this initializer is done, so they never see a half-filled table.
  static const bool kLoaded = Load(&table, &first_error);
  if (!kLoaded) *error = first_error;
  return kLoaded ? &table : nullptr;
}

}  // namespace ansiscope

/*
 * Locates the web player's files relative to the running binary. WebPlayerFolder joins
 * ProgramFolder's result with each relative folder in turn, and takes the first that holds both
 * files.
 */
#include "host/sources/program_files.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

// The web build's deploy folder, from the build tree's binary folder; and the installed
// copy, from the installed binary's folder.
#ifndef ANSISCOPE_WEB_BUILD_RELDIR
#define ANSISCOPE_WEB_BUILD_RELDIR "../build-web/site"
#endif
#ifndef ANSISCOPE_WEB_INSTALL_RELDIR
#define ANSISCOPE_WEB_INSTALL_RELDIR "../share/ansiscope/web"
#endif

namespace ansiscope {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string WebPlayerFolder() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  // The order matters: the build tree's copy wins over an installed one. A folder with only one of
  // the two files is passed over.
  for (const char* relative : {ANSISCOPE_WEB_BUILD_RELDIR, ANSISCOPE_WEB_INSTALL_RELDIR}) {
    const std::string candidate = folder + "/" + relative;
    if (IsRegularFile(candidate + "/ansiscope.js") && IsRegularFile(candidate + "/ansiscope.wasm"))
      return candidate;
  }
  return {};
}

}  // namespace ansiscope

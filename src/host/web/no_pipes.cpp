// The page has no pipes (and no file system behind the C library): the console's break
// wake-up pipe is left out, since every wait of the page's clock sees a raised break by
// itself and no read of the shown file ever blocks.
#include <unistd.h>

#include <cerrno>

extern "C" int pipe2(int fds[2], int flags) {
  (void)fds;
  (void)flags;
  errno = ENOSYS;
  return -1;
}

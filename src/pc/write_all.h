// Writing a whole buffer to a descriptor, the one loop every direct write uses.
#pragma once

#include <cstddef>

namespace ansiscope {

// write(2) until every byte is out, retried when a signal interrupts it; false when the
// descriptor fails (the bytes that went out stay out). Async-signal-safe.
bool WriteAll(int fd, const void* data, size_t n);

}  // namespace ansiscope

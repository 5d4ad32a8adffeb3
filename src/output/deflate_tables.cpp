#include "output/deflate_tables.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace ansiscope {

namespace {

struct TablePool {
  std::mutex mutex;
  std::vector<int32_t*> free;
  size_t slots = 0;  // the size every table of the pool has
};

// Never destroyed: a deflater may end after static destructors have run.
TablePool& Pool() {
  static TablePool* pool = new TablePool;
  return *pool;
}

}  // namespace

int32_t* TakeDeflateTables(size_t slots, bool* zeroed) {
  TablePool& pool = Pool();
  {
    std::lock_guard lock(pool.mutex);
    if (pool.slots != 0 && pool.slots != slots) throw std::bad_alloc();
    pool.slots = slots;
    if (!pool.free.empty()) {
      int32_t* tables = pool.free.back();
      pool.free.pop_back();
      *zeroed = false;
      return tables;
    }
  }
  *zeroed = true;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  // Populated by the one call: the hash reaches nearly every page of a picture's tables,
  // and filling them at once costs less than a fault on each.
  void* p = mmap(nullptr, slots * sizeof(int32_t), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#else
  void* p = std::calloc(slots, sizeof(int32_t));
  if (!p) throw std::bad_alloc();
#endif
  return static_cast<int32_t*>(p);
}

void GiveDeflateTables(int32_t* tables) {
  TablePool& pool = Pool();
  std::lock_guard lock(pool.mutex);
  pool.free.push_back(tables);
}

}  // namespace ansiscope

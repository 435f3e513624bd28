// The allocator report of one child program.
#include "allocator_info.h"

#include <memory>

#ifdef QVX_BENCH_MIMALLOC
#include <mimalloc.h>
#else
#include <gnu/libc-version.h>
#endif

std::string AllocatorDescription() {
#ifdef QVX_BENCH_MIMALLOC
  // mi_version() packs major, minor and patch as decimal digits: 209 is 2.0.9.
  const int V = mi_version();
  return "mimalloc " + std::to_string(V / 100) + "." + std::to_string(V / 10 % 10) + "." +
         std::to_string(V % 10);
#else
  return std::string("glibc malloc ") + gnu_get_libc_version();
#endif
}

std::string AllocatorServingNew() {
  // The same kind of request a frame makes.
  const std::unique_ptr<uint32_t[]> Block(new uint32_t[256 * 256]);
#ifdef QVX_BENCH_MIMALLOC
  if (mi_is_in_heap_region(Block.get())) return "mimalloc";
#endif
  return "platform";
}

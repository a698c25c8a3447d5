#include "platform/allocator.h"

#include <malloc.h>

namespace app::platform::allocator {

bool apply_client_settings() {
  const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(client_settings.mmap_threshold)) == 1;
  const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(client_settings.trim_threshold)) == 1;
  return mapped && trimmed;
}

void release_free_memory() { (void)::malloc_trim(0); }

}  // namespace app::platform::allocator

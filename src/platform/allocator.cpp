/*
 * Hands client_settings to glibc through mallopt, which answers 1 on success, and passes the arena
 * count on through the environment.
 */
#include "platform/allocator.h"

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "platform/environment.h"

namespace app::platform::allocator {

bool apply_client_settings() {
  // Each outcome is kept in a variable, so a refused setting does not stop the later ones from
  // being tried.
  const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(client_settings.mmap_threshold)) == 1;
  const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(client_settings.trim_threshold)) == 1;
  // Tested before the code below sets the same variable; with a count from the user, the
  // thresholds alone decide the result.
  if (std::getenv(arena_count_variable) != nullptr) return mapped && trimmed;
  const bool shared = mallopt(M_ARENA_MAX, client_settings.arena_count) == 1;
  const bool exported =
      environment::set_for_client(arena_count_variable, std::to_string(client_settings.arena_count), true);
  return mapped && trimmed && shared && exported;
}

void release_free_memory() { (void)::malloc_trim(0); }

}  // namespace app::platform::allocator

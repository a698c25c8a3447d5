#include "platform/allocator.h"

#include <malloc.h>

#include <cstdlib>
#include <string>
#include <string_view>

extern char** environ;

namespace app::platform::allocator {
namespace {

// "NAME=value" as added for the engine, empty when the user's own setting stands. Set once,
// before other threads run; read when a program is started.
std::string& added_entry() {
  static std::string entry;
  return entry;
}

}  // namespace

bool apply_client_settings() {
  const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(client_settings.mmap_threshold)) == 1;
  const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(client_settings.trim_threshold)) == 1;
  if (std::getenv(arena_count_variable) != nullptr) return mapped && trimmed;
  const bool shared = mallopt(M_ARENA_MAX, client_settings.arena_count) == 1;
  const std::string count = std::to_string(client_settings.arena_count);
  const bool exported = ::setenv(arena_count_variable, count.c_str(), 0) == 0;
  if (exported) added_entry() = std::string(arena_count_variable) + "=" + count;
  return mapped && trimmed && shared && exported;
}

std::vector<char*> environment_for_programs() {
  const std::string_view added = added_entry();
  std::vector<char*> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!added.empty() && added == *entry) continue;
    entries.push_back(*entry);
  }
  entries.push_back(nullptr);
  return entries;
}

void release_free_memory() { (void)::malloc_trim(0); }

}  // namespace app::platform::allocator

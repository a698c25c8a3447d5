/*
 * Waits for a mutex no longer than the limit; the deferred guard starts unlocked, and on success
 * the caller receives it holding the lock.
 */
#include "runtime/timed_lock.h"

namespace app::runtime {

std::expected<Guard, std::string> lock_within(std::timed_mutex& mutex, std::string_view what,
                                              std::chrono::milliseconds limit) {
  Guard guard(mutex, std::defer_lock);
  if (guard.try_lock_for(limit)) return guard;
  return std::unexpected(std::string(what) + " is busy: lock not obtained within " + std::to_string(limit.count()) +
                         " ms");
}

}  // namespace app::runtime

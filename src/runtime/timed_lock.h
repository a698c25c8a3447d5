#pragma once
// Every global lock is taken with a time limit: a lock that is not obtained in
// time fails that one operation with a text and leaves its state unchanged.
#include <chrono>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>

namespace app::runtime {

using Guard = std::unique_lock<std::timed_mutex>;
inline constexpr std::chrono::milliseconds lock_limit{1000};

// what names the guarded state in the failure text.
std::expected<Guard, std::string> lock_within(std::timed_mutex& mutex, std::string_view what,
                                              std::chrono::milliseconds limit = lock_limit);

}  // namespace app::runtime

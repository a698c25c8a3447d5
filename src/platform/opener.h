#pragma once
// Handing a link or a file to the program that opens it for the user (the
// desktop's xdg-open, or another one the user named). Such a program may run
// for as long as the browser it starts, so its verdict is an exit within a
// short time: a failing status is the open's failure, with what it printed;
// one still running then has started a browser and counts as success. It runs
// in a session of its own and outlives the client, so neither Ctrl-C in the
// client's terminal nor the client's exit closes the user's browser.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace app::platform {

inline constexpr std::chrono::milliseconds opener_verdict_limit{3000};

// Blocks for up to `limit`: call it from the blocking pool.
std::expected<void, std::string> run_opener(const std::filesystem::path& opener, const std::string& target,
                                            std::chrono::milliseconds limit = opener_verdict_limit);

}  // namespace app::platform

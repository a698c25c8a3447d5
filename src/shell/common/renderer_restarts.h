#pragma once
// What the shell does when the page's renderer process ends (a crash, the
// out-of-memory killer): load the page again, unless it ended too often in a
// short time, when loading it again would only repeat the crash. Then the
// shell stops trying and tells the user once. Used on the main thread only.
#include <chrono>
#include <cstddef>
#include <deque>

namespace app::shell {

class RendererRestarts {
 public:
  using Clock = std::chrono::steady_clock;

  // This many ends within the window, and the page is not loaded again.
  static constexpr std::size_t ends_to_give_up = 3;
  static constexpr std::chrono::seconds window{60};

  enum class Action {
    reload,        // load the page again
    give_up,       // stop: tell the user
    given_up,      // stopped before: nothing more
  };

  // An end of the renderer at `now`.
  Action on_end(Clock::time_point now);

 private:
  std::deque<Clock::time_point> ends_;
  bool given_up_ = false;
};

}  // namespace app::shell

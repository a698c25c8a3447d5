/*
 * Keeps the recent ends, oldest first: ends at 0, 30 and 59 seconds give up for good, but at 0, 30
 * and 60 the first has expired.
 */
#include "shell/common/renderer_restarts.h"

namespace app::shell {

RendererRestarts::Action RendererRestarts::on_end(Clock::time_point now) {
  if (given_up_) return Action::given_up;
  while (!ends_.empty() && now - ends_.front() >= window) ends_.pop_front();
  ends_.push_back(now);
  if (ends_.size() < ends_to_give_up) return Action::reload;
  given_up_ = true;
  return Action::give_up;
}

}  // namespace app::shell

#include "shell/common/call_gate.h"

#include <cstddef>
#include <utility>

namespace app::shell {

void CallGate::run(std::function<void()> call) {
  if (open_) {
    call();
    return;
  }
  held_.push_back(std::move(call));
}

void CallGate::open() {
  // A call made while the held ones run joins the end of the queue.
  for (std::size_t next = 0; next < held_.size(); ++next) {
    auto call = std::move(held_[next]);
    call();
  }
  held_.clear();
  open_ = true;
}

}  // namespace app::shell

#pragma once
// Calls that must wait until the setup step has finished: held in arrival
// order, run once the gate opens, and run at once from then on. Used on the
// main thread only.
#include <functional>
#include <vector>

namespace app::shell {

class CallGate {
 public:
  void run(std::function<void()> call);
  // Runs the held calls in order; later calls run at once.
  void open();
  bool is_open() const { return open_; }

 private:
  bool open_ = false;
  std::vector<std::function<void()>> held_;
};

}  // namespace app::shell

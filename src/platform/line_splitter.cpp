/*
 * Collects bytes in pending_ across calls and hands each finished line to the sink.
 */
#include "platform/line_splitter.h"

namespace app::platform {

void LineSplitter::feed(std::string_view bytes, const Sink& sink) {
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    pending_.append(bytes.substr(0, end));
    // With a limit of 4, "abcdefghij" goes out as "abcd" and "efgh", and "ij" stays pending.
    while (pending_.size() > limit_) {
      sink(pending_.substr(0, limit_));
      pending_.erase(0, limit_);
    }
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
    std::string line;
    line.swap(pending_);
    sink(std::move(line));
  }
}

void LineSplitter::finish(const Sink& sink) {
  if (pending_.empty()) return;
  std::string line;
  line.swap(pending_);
  sink(std::move(line));
}

}  // namespace app::platform

#pragma once
// Which page the window holds. The shell counts one up each time the main
// page is replaced: a load of our own origin (a reload, or the load after the
// renderer died) and the end of the page's renderer process. What one page
// asked for and what arrives later (a command's answer, a bridge call's
// answer, a save dialog's grant, a plugin's event) holds the number of the page
// that asked, and goes nowhere once the number has moved on: a page never
// receives what an earlier page asked for, and never inherits its grants.
//
// Read from any thread; only the shell advances it, on the main thread. A
// service that keeps something for the page (grants, listeners, open
// requests) adds a listener to let it go when the page is replaced.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/listener_list.h"

namespace app::shell {

// How the page that was in the window ended.
enum class PageEnd {
  loaded_again,    // a load of our origin replaced it (a reload, or the load after a renderer died)
  renderer_ended,  // its renderer process ended; a load usually follows
};

class PageGeneration {
 public:
  using Number = std::uint64_t;
  using Listener = std::function<void(Number page, PageEnd how)>;

  // The page in the window now; 0 until the first page starts loading.
  Number current() const { return current_.load(); }
  bool is_current(Number page) const { return page == current_.load(); }

  // Main thread, by the shell: the page in the window was replaced. The
  // listeners then run on this thread, in the order they were added, with the
  // new number; the number is already the new one while they run.
  Number advance(PageEnd how);

  // Called after every advance from now on.
  std::expected<void, std::string> on_advance(Listener listener);

 private:
  std::atomic<Number> current_ = 0;
  runtime::ListenerList<Number, PageEnd> listeners_{"the page generation's listeners"};
};

}  // namespace app::shell

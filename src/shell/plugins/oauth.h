#pragma once
// The page's OAuth-redirect plugin: a one-page HTTP listener on 127.0.0.1 that
// receives the browser's sign-in redirect and hands its address to the page.
// Each start issues a fresh `state`; only a redirect carrying it is accepted.
// A listener belongs to the page that started it: it closes when that page is
// replaced, and its events reach no later page.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/asio.h"
#include "shell/common/command_table.h"
#include "shell/common/page_generation.h"

namespace app::shell::plugins::oauth {

inline constexpr std::string_view url_event = "oauth://url";
inline constexpr std::string_view invalid_url_event = "oauth://invalid-url";

// Every `state` parameter of an address, from its query and its fragment, percent-decoded.
std::vector<std::string> state_values(std::string_view address);

enum class Verdict {
  accepted,     // carries the state and is an address of this listener: "oauth://url"
  invalid_url,  // carries the state but is not a usable address of it: "oauth://invalid-url"
  refused,      // no state, another state, or more than one: nothing is emitted
};
Verdict judge(std::string_view address, std::string_view state, std::uint16_t port);

// Delivers one event with its text payload to the page numbered `page`, if it is still in the window.
using Emit = std::function<void(PageGeneration::Number page, std::string_view event, std::string_view payload)>;

struct Started {
  std::uint16_t port;
  std::string state;
};

class Plugin {
 public:
  // pages: which page is in the window (none: always the first).
  explicit Plugin(Emit emit, std::shared_ptr<const PageGeneration> pages = nullptr);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // Opens a listener on 127.0.0.1 (a port of the system's choosing) that
  // answers an accepted redirect with the response page.
  std::expected<Started, std::string> start(std::string response);
  std::expected<void, std::string> cancel(std::uint16_t port);

  // Closes every listener: the page that started them was replaced.
  void close_all();

 private:
  Emit emit_;
  std::shared_ptr<const PageGeneration> pages_;
  std::timed_mutex mutex_;
  std::map<std::uint16_t, std::shared_ptr<boost::asio::ip::tcp::acceptor>> listeners_;
};

// "plugin:oauth|start" {config: {response}} -> {port, state}; "plugin:oauth|cancel" {port}.
// The listeners close whenever pages moves on to a new page.
void register_commands(CommandTable& table, Emit emit, std::shared_ptr<PageGeneration> pages);

}  // namespace app::shell::plugins::oauth

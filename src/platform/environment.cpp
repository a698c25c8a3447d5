#include "platform/environment.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

extern char** environ;

namespace app::platform::environment {
namespace {

struct Change {
  std::string name;
  std::optional<std::string> users;  // what the user had; none: not set
};

std::mutex& changes_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Every variable the client set, in the order first set; never destroyed, so
// a program started while the process ends still finds it.
std::vector<Change>& changes() {
  static auto* list = new std::vector<Change>();
  return *list;
}

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// The user's environment as the process started, once kept; never destroyed.
std::vector<std::string>*& kept() {
  static std::vector<std::string>* entries = nullptr;
  return entries;
}

}  // namespace

void keep_user_environment() {
  const std::lock_guard lock(changes_mutex());
  if (kept() != nullptr) return;
  auto* entries = new std::vector<std::string>();
  for (char** entry = environ; *entry != nullptr; ++entry) entries->emplace_back(*entry);
  kept() = entries;
}

bool set_for_client(std::string_view name, std::string_view value, bool keep_users) {
  const std::string key(name);
  const char* users = std::getenv(key.c_str());
  if (keep_users && users != nullptr) return true;
  const std::lock_guard lock(changes_mutex());
  auto& list = changes();
  bool known = false;
  for (const auto& change : list) known = known || change.name == name;
  // The first change remembers the user's value; a later one must not take the client's for it.
  if (!known) list.push_back({key, users ? std::optional<std::string>(users) : std::nullopt});
  return ::setenv(key.c_str(), std::string(value).c_str(), 1) == 0;
}

UserEnvironment user_environment() {
  UserEnvironment result;
  const std::lock_guard lock(changes_mutex());
  if (auto* entries = kept()) {
    for (auto& entry : *entries) result.entries_.push_back(entry.data());
    result.entries_.push_back(nullptr);
    return result;
  }
  const auto& list = changes();
  auto changed = [&list](std::string_view name) {
    for (const auto& change : list)
      if (change.name == name) return true;
    return false;
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!changed(name_of(*entry))) result.entries_.push_back(*entry);
  }
  // Reserved first: the entries point into these texts.
  result.restored_.reserve(list.size());
  for (const auto& change : list) {
    if (!change.users) continue;
    result.restored_.push_back(change.name + "=" + *change.users);
    result.entries_.push_back(result.restored_.back().data());
  }
  result.entries_.push_back(nullptr);
  return result;
}

}  // namespace app::platform::environment

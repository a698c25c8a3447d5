#pragma once
// The client's environment and the user's. The client sets a few variables
// for itself and for the web engine's processes, which inherit them (the heap
// count, the engine's rendering switches), and the engine sets some of its own.
// The programs it starts for the user (the cores, the opener and what that
// opens) get the environment the user started the client with.
#include <string>
#include <string_view>
#include <vector>

namespace app::platform::environment {

// Keeps the environment as it is now as the user's: first thing in main,
// before anything sets a variable. From then on every program started gets
// exactly that. A process that keeps none (a test, a tool) gives its programs
// its environment as it stands, less the changes made by set_for_client.
void keep_user_environment();

// Sets name to value for the client and the engine's processes, remembering
// what the user had. With keep_users, a value the user set stays as it is.
// At start, before the threads that read the environment run. False when the
// C library refused.
bool set_for_client(std::string_view name, std::string_view value, bool keep_users);

// The environment for a program started for the user.
class UserEnvironment {
 public:
  // Moved, never copied: the entries point into the object's own texts.
  UserEnvironment(UserEnvironment&&) = default;
  UserEnvironment(const UserEnvironment&) = delete;
  UserEnvironment& operator=(const UserEnvironment&) = delete;

  // The entries "NAME=value", ending with a null pointer, as execve takes them.
  char* const* entries() const { return entries_.data(); }

 private:
  UserEnvironment() = default;
  friend UserEnvironment user_environment();
  std::vector<std::string> restored_;  // the user's own entries of what the client changed
  std::vector<char*> entries_;         // into the kept environment, or the process's and restored_
};

UserEnvironment user_environment();

}  // namespace app::platform::environment

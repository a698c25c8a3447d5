#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace app::platform::environment {
namespace {

std::optional<std::string> in_client(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::map<std::string, std::string> as_map(const UserEnvironment& programs) {
  std::map<std::string, std::string> variables;
  for (auto* const* entry = programs.entries(); *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    EXPECT_TRUE(variables.emplace(text.substr(0, equals), text.substr(equals + 1)).second) << "twice: " << text;
  }
  return variables;
}

// The client sees what it set; the programs it starts see what the user started it with.
TEST(Environment, ProgramsGetWhatTheUserHadBeforeTheClientSetAnything) {
  support::ScopedEnv user;
  user.set("ENVIRONMENT_TEST_KEPT", "user's")
      .set("ENVIRONMENT_TEST_REPLACED", "user's")
      .set("ENVIRONMENT_TEST_ADDED", std::nullopt)
      .set("ENVIRONMENT_TEST_UNTOUCHED", "user's");

  EXPECT_TRUE(set_for_client("ENVIRONMENT_TEST_KEPT", "client's", true));
  EXPECT_TRUE(set_for_client("ENVIRONMENT_TEST_REPLACED", "client's", false));
  // A second change (flags appended to flags) must not take the client's first value for the user's.
  EXPECT_TRUE(set_for_client("ENVIRONMENT_TEST_REPLACED", "client's again", false));
  EXPECT_TRUE(set_for_client("ENVIRONMENT_TEST_ADDED", "client's", true));

  EXPECT_EQ(in_client("ENVIRONMENT_TEST_KEPT"), "user's");
  EXPECT_EQ(in_client("ENVIRONMENT_TEST_REPLACED"), "client's again");
  EXPECT_EQ(in_client("ENVIRONMENT_TEST_ADDED"), "client's");

  const auto programs = as_map(user_environment());
  EXPECT_EQ(programs.at("ENVIRONMENT_TEST_KEPT"), "user's");
  EXPECT_EQ(programs.at("ENVIRONMENT_TEST_REPLACED"), "user's");
  EXPECT_EQ(programs.count("ENVIRONMENT_TEST_ADDED"), 0U);
  EXPECT_EQ(programs.at("ENVIRONMENT_TEST_UNTOUCHED"), "user's");
}

// The client keeps its environment first thing: what the client or the web engine set after it
// reaches no program. Kept for good, so tried in a process of its own.
TEST(Environment, OnceKeptProgramsGetTheEnvironmentTheProcessStartedWith) {
  EXPECT_EXIT(
      {
        ::setenv("ENVIRONMENT_TEST_START", "user's", 1);
        ::unsetenv("ENVIRONMENT_TEST_LATER");
        keep_user_environment();
        set_for_client("ENVIRONMENT_TEST_START", "client's", false);
        ::setenv("ENVIRONMENT_TEST_LATER", "the engine's", 1);
        const auto programs = as_map(user_environment());
        const bool as_started =
            programs.at("ENVIRONMENT_TEST_START") == "user's" && programs.count("ENVIRONMENT_TEST_LATER") == 0;
        std::_Exit(as_started && in_client("ENVIRONMENT_TEST_START") == "client's" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace app::platform::environment

// The opener's verdict: its exit status within the limit, with what it said
// and without the link; one still running then has started a browser, in a
// session of its own and outside the children the exit path ends.
#include "platform/opener.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace app::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path script(const fs::path& dir, const std::string& body) {
  const auto program = dir / "opener";
  std::ofstream(program) << "#!/bin/sh\n" << body;
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

const std::string link = "https://example.com/pay?token=s3cret";

TEST(Opener, AFailingStatusIsTheFailureWithWhatTheOpenerSaid) {
  struct Case {
    std::string body;
    std::optional<std::string> failure;
  };
  const std::vector<Case> cases{
      {"exit 0\n", std::nullopt},
      {"echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
       "opener could not open it (exit code 3): xdg-open: no method available for opening '(the link)'"},
      {"echo one >&2; echo two >&2; echo three >&2; echo four >&2; exit 1\n",
       "opener could not open it (exit code 1): two three four"},
      {"kill -9 $$\n", "opener could not open it (signal 9)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    app::support::TempDir dir;
    const auto opened = run_opener(script(dir.path(), c.body), link, 60s);
    if (c.failure) EXPECT_EQ(opened, std::unexpected(*c.failure));
    else EXPECT_TRUE(opened.has_value()) << opened.error();
  }
}

TEST(Opener, OneStillRunningHasOpenedItAndOutlivesTheClient) {
  app::support::TempDir dir;
  const auto pid_file = dir.path() / "pid";
  const auto opener = script(dir.path(), "echo $$ > '" + pid_file.string() + "'\nexec sleep 60\n");
  EXPECT_TRUE(run_opener(opener, link, 300ms).has_value());
  ASSERT_TRUE(app::support::eventually(
      [&] {
        std::error_code missing;
        const auto size = fs::file_size(pid_file, missing);
        return !missing && size > 0;
      },
      10s));
  const auto pid = static_cast<pid_t>(std::stol(app::support::read_file(pid_file)));
  EXPECT_EQ(::getsid(pid), pid) << "a session of its own";
  EXPECT_TRUE(live_children().empty()) << "the exit path leaves it running";
  ::kill(pid, SIGKILL);
  // It is still reaped: no zombie stays behind.
  EXPECT_TRUE(app::support::eventually([&] { return ::kill(pid, 0) != 0; }));
}

TEST(Opener, AMissingProgramFails) {
  EXPECT_FALSE(run_opener("/nonexistent/opener", link).has_value());
}

}  // namespace
}  // namespace app::platform

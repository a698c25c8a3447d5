// The TUN permission's privileged step: pkexec running setcap on the core
// program (or setcap alone for a client running as root), with a stand-in that
// records its arguments and answers the way the real one does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/capability_grant.h"
#include "support/recording_program.h"
#include "support/temp_dir.h"

namespace app::platform {
namespace {

namespace fs = std::filesystem;

// Creates a program in dir that exits with code, prints said and leaves its arguments in the file
// "args" beside it.
fs::path stand_in_pkexec(const fs::path& dir, int code, const std::string& said) {
  return support::recording_program(dir, "pkexec", code, said);
}

// 126 and 127 are pkexec's own codes for a dismissed and a refused authorisation. Other codes are
// those of the program it ran, so 1 and 2 are reported as failures of setcap, with its output
// appended when there is some.
TEST(CapabilityGrant, RunsSetcapOnTheProgramThroughPkexec) {
  struct Case {
    int code;
    std::string said;
    std::optional<std::string> failure;
  };
  const std::vector<Case> cases{
      {0, "", std::nullopt},
      {126, "Error executing command as another user: Request dismissed", "the authorisation was dismissed"},
      {127, "Error executing command as another user: Not authorized",
       "the authorisation was refused: Error executing command as another user: Not authorized"},
      {1, "unable to set CAP_SETFCAP effective capability", "setcap failed (exit code 1): unable to set CAP_SETFCAP effective capability"},
      {2, "", "setcap failed (exit code 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    app::support::TempDir dir;
    PkexecCapabilityGrant grant(stand_in_pkexec(dir.path(), c.code, c.said), "/usr/sbin/setcap");
    const auto granted = grant.grant_network_admin("/opt/morvane/core");
    if (c.failure) EXPECT_EQ(granted, std::unexpected(*c.failure));
    else EXPECT_TRUE(granted.has_value()) << granted.error();
    // One argument per line: the program to run, the capabilities, then the target file. The file
    // is compared in the failing cases too, as the call is the same whatever the answer.
    EXPECT_EQ(support::read_file(dir.path() / "args"), "/usr/sbin/setcap\ncap_net_admin,cap_net_bind_service+ep\n/opt/morvane/core\n");
  }
}

TEST(CapabilityGrant, AsRootSetcapRunsItselfWithoutAPrompt) {
  struct Case {
    int code;
    std::optional<std::string> failure;
  };
  for (const auto& c : std::vector<Case>{{0, std::nullopt},
                                         {1, "setcap failed (exit code 1): unable to set CAP_SETFCAP effective capability"}}) {
    SCOPED_TRACE(c.code);
    app::support::TempDir dir;
    // The stand-in plays setcap here; no pkexec exists.
    const auto setcap = stand_in_pkexec(dir.path(), c.code, c.code ? "unable to set CAP_SETFCAP effective capability" : "");
    // The true marks a client running as root, so the empty pkexec path does not matter. Setcap is
    // now the program itself and so is missing from the recorded arguments below.
    const auto granted = PkexecCapabilityGrant("", setcap, true).grant_network_admin("/opt/morvane/core");
    if (c.failure) EXPECT_EQ(granted, std::unexpected(*c.failure));
    else EXPECT_TRUE(granted.has_value()) << granted.error();
    EXPECT_EQ(support::read_file(dir.path() / "args"), "cap_net_admin,cap_net_bind_service+ep\n/opt/morvane/core\n");
  }
}

// An empty path stands for a program that was not found. The root case has both paths empty and
// still names only setcap, since pkexec is not needed there.
TEST(CapabilityGrant, MissingProgramsAreNamed) {
  EXPECT_EQ(PkexecCapabilityGrant("", "/usr/sbin/setcap").grant_network_admin("/opt/core"),
            std::unexpected(std::string("pkexec is not installed (Debian package pkexec): the TUN permission cannot be granted")));
  EXPECT_EQ(PkexecCapabilityGrant("/usr/bin/pkexec", "").grant_network_admin("/opt/core"),
            std::unexpected(std::string("setcap is not installed (Debian package libcap2-bin): the TUN permission cannot be granted")));
  EXPECT_EQ(PkexecCapabilityGrant("", "", true).grant_network_admin("/opt/core"),
            std::unexpected(std::string("setcap is not installed (Debian package libcap2-bin): the TUN permission cannot be granted")));
}

TEST(CapabilityGrant, APromptLeftOpenPastTheLimitFails) {
  app::support::TempDir dir;
  const auto program = dir.path() / "pkexec";
  // The exec replaces the shell with sleep, so there is one process to end and no child left
  // running behind it. Its 30 seconds are far beyond the limit of 300 milliseconds set below.
  std::ofstream(program) << "#!/bin/sh\nexec sleep 30\n";
  // A newly written file is not executable, so the owner's rights are set before it can be
  // started.
  fs::permissions(program, fs::perms::owner_all);
  PkexecCapabilityGrant grant(program, "/usr/sbin/setcap", false, std::chrono::milliseconds(300));
  EXPECT_FALSE(grant.grant_network_admin("/opt/core").has_value());
}

}  // namespace
}  // namespace app::platform

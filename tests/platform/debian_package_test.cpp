// The client as a Debian package: the package's command found from the running
// program, package files told from other downloads, and apt-get run as root
// through a stand-in pkexec that records its arguments.
#include "platform/debian_package.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "support/recording_program.h"
#include "support/temp_dir.h"

namespace app::platform {
namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, so the content is flushed and the
// file closed before the caller goes on to read it.
void write(const fs::path& file, const std::string& content) { std::ofstream(file, std::ios::binary) << content; }

// A link in bin counts only when it leads to the very file that is running. What comes back is the
// link's own path, not the file it points to.
TEST(DebianPackage, ThePackagesCommandIsTheLinkOnTheSearchPathToThisProgram) {
  support::TempDir dir;
  const auto program = dir.path() / "lib" / "morvane" / "morvane";
  const auto bin = dir.path() / "bin";
  fs::create_directories(program.parent_path());
  fs::create_directories(bin);
  write(program, "program");
  fs::create_symlink(program, bin / "morvane");
  // A program of the same name that is another file: a second installation, a build folder.
  const auto other = dir.path() / "build" / "morvane";
  // Same file name and same bytes as the first program, so telling the two apart by name or by
  // content would wrongly accept this one.
  fs::create_directories(other.parent_path());
  write(other, "program");

  EXPECT_EQ(package_command(program, bin), bin / "morvane");
  EXPECT_EQ(package_command(other, bin), std::nullopt);
  // A program or a search folder that does not exist is an ordinary "no command", not an error.
  EXPECT_EQ(package_command(dir.path() / "absent" / "morvane", bin), std::nullopt);
  EXPECT_EQ(package_command(program, dir.path() / "no-bin"), std::nullopt);
}

// Every case is written under the same .deb name, so only the content can decide. The ar magic
// "!<arch>\n" is not enough, since libfoo.o's archive has it too: the first member must be
// debian-binary. The "cut short" case ends after six letters of that name, and a reader must not
// take a partial match for a whole one.
TEST(DebianPackage, OnlyAnArArchiveThatBeginsWithDebianBinaryIsAPackage) {
  struct Case {
    std::string name;
    std::string content;
    bool package;
  };
  for (const auto& c : std::vector<Case>{
           {"package", "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n", true},
           {"another ar archive", "!<arch>\nlibfoo.o/       1700000000  0     0     100644  4         `\n", false},
           {"shell script named .deb", "#!/bin/sh\necho installer\n", false},
           {"cut short", "!<arch>\ndebian", false},
           {"empty", "", false},
       }) {
    SCOPED_TRACE(c.name);
    support::TempDir dir;
    write(dir.path() / "morvane.deb", c.content);
    EXPECT_EQ(is_debian_package(dir.path() / "morvane.deb"), c.package);
  }
  EXPECT_FALSE(is_debian_package("/nonexistent/morvane.deb"));
}

TEST(DebianPackage, InstallRunsAptGetOnTheFileAsRoot) {
  struct Case {
    std::string name;
    bool as_root;
    int code;
    std::string said;
    // Empty when the install is to succeed, otherwise the whole failure text.
    std::optional<std::string> failure;
  };
  // Exit code 126 from pkexec becomes a fixed sentence and what it printed is dropped. Another
  // failing code, such as 100, is reported with its number and the printed text.
  for (const auto& c : std::vector<Case>{
           {"through pkexec", false, 0, "", std::nullopt},
           {"prompt dismissed", false, 126, "Error executing command as another user: Request dismissed",
            "the authorisation was dismissed"},
           {"apt-get fails", false, 100, "E: Sub-process /usr/bin/dpkg returned an error code (1)",
            "apt-get failed (exit code 100): E: Sub-process /usr/bin/dpkg returned an error code (1)"},
           {"as root", true, 0, "", std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    support::TempDir dir;
    // As root the stand-in plays apt-get itself; otherwise pkexec, which is handed apt-get's path first.
    const auto program = support::recording_program(dir.path(), c.as_root ? "apt-get" : "pkexec", c.code, c.said);
    // As root the pkexec path is left empty, so that case passes only if apt-get is started
    // directly.
    AptPackageInstaller installer({.pkexec = c.as_root ? fs::path() : program, .as_root = c.as_root},
                                  c.as_root ? program : fs::path("/usr/bin/apt-get"));
    const auto installed = installer.install("/home/u/.local/share/com.mrvn.clash/data/app/download/morvane_2.4.0_amd64.deb");
    if (c.failure) EXPECT_EQ(installed, std::unexpected(*c.failure));
    else EXPECT_TRUE(installed.has_value()) << installed.error();
    // One argument per line, compared whole, so a missing, extra or reordered option fails. The
    // failing cases are checked as well: the command line does not depend on the outcome.
    EXPECT_EQ(support::read_file(dir.path() / "args"),
              std::string(c.as_root ? "" : "/usr/bin/apt-get\n") +
                  "install\n--yes\n--no-remove\n/home/u/.local/share/com.mrvn.clash/data/app/download/morvane_2.4.0_amd64.deb\n");
  }
}

// apt-get reads a bare word as a package name and a leading dash as an option, so install accepts
// only a path that begins at the root. A relative path is refused too, although it names a file.
TEST(DebianPackage, InstallRefusesWhatAptGetCouldTakeForANameOrAnOption) {
  support::TempDir dir;
  const auto pkexec = support::recording_program(dir.path(), "pkexec", 0, "");
  AptPackageInstaller installer({.pkexec = pkexec}, "/usr/bin/apt-get");
  for (const std::string package : {"morvane", "--reinstall", "download/morvane.deb"}) {
    SCOPED_TRACE(package);
    EXPECT_EQ(installer.install(package), std::unexpected("not an absolute path: " + package));
  }
  // The recording program writes args when it runs, so a missing file shows that the refusals came
  // before anything was started.
  EXPECT_FALSE(fs::exists(dir.path() / "args"));
  // This path is absolute and passes the first check, so the failure comes from the missing pkexec
  // alone.
  EXPECT_EQ(AptPackageInstaller({}, "/usr/bin/apt-get").install("/tmp/morvane.deb"),
            std::unexpected(std::string("pkexec is not installed (Debian package pkexec): the package cannot be installed")));
}

}  // namespace
}  // namespace app::platform

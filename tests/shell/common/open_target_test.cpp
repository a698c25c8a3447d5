/*
 * Checks which targets may be opened and which program opens them. Each test builds a small tree
 * in the temporary directory, asks for a decision and removes the tree again; no program is
 * started. Web addresses pass as text, while a file must really lie inside the download directory.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "shell/common/open_target.h"

namespace app::shell {
namespace {

namespace fs = std::filesystem;

TEST(OpenTarget, AddressesAndDownloadedFilesOnly) {
  // The process id keeps parallel runs apart, and the removal below clears what an aborted run
  // with the same id may have left.
  const auto root = fs::temp_directory_path() / ("morvane-open-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const auto download = root / "download";
  fs::create_directories(download / "installer");
  std::ofstream(download / "installer" / "setup.bin") << "x";
  std::ofstream(root / "secret.txt") << "x";
  // The link sits inside the download directory but leads to a file outside it, so a check of the
  // path's text alone would accept it.
  fs::create_symlink(root / "secret.txt", download / "link.txt");
  const auto installer = (download / "installer" / "setup.bin").string();

  struct Case {
    std::string target;
    std::string opened;  // empty: refused
  };
  // The scheme matches in any case, and the address is passed on as written. A path with .. is
  // resolved first: installer/../installer/setup.bin is accepted in its short form, while
  // download/../secret.txt ends outside and is refused. Directories, missing files, relative
  // paths, file: addresses, web addresses without a host and those with a space are refused too.
  for (const auto& c : std::vector<Case>{
           {"https://example.com/pay?x=1", "https://example.com/pay?x=1"},
           {"HTTP://example.com", "HTTP://example.com"},
           {installer, installer},
           {(download / "installer" / ".." / "installer" / "setup.bin").string(), installer},
           {"file://" + installer, ""},
           {"file:///etc/passwd", ""},
           {"/etc/passwd", ""},
           {(download / ".." / "secret.txt").string(), ""},
           {(download / "link.txt").string(), ""},
           {(download / "installer").string(), ""},
           {download.string(), ""},
           {(download / "missing.bin").string(), ""},
           {"installer/setup.bin", ""},
           {"javascript:alert(1)", ""},
           {"http://", ""},
           {"https:///path", ""},
           {"https://example.com/a b", ""},
           {"", ""},
       }) {
    SCOPED_TRACE(c.target);
    auto target = open_target(c.target, download);
    if (c.opened.empty()) {
      ASSERT_FALSE(target.has_value());
      EXPECT_TRUE(target.error().starts_with("not allowed to open ")) << target.error();
    } else {
      ASSERT_TRUE(target.has_value()) << target.error();
      EXPECT_EQ(target->text, c.opened);
    }
  }
  fs::remove_all(root);
}

TEST(OpenTarget, TheOpenerIsTheNamedProgramElseTheDesktops) {
  const auto root = fs::temp_directory_path() / ("morvane-opener-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const auto desktop = root / "xdg-open";
  const auto named = root / "browser";
  std::ofstream(desktop) << "";
  std::ofstream(named) << "";

  // A null or empty setting counts as not set and gives the desktop's opener.
  EXPECT_EQ(opener_program(nullptr, desktop), desktop);
  EXPECT_EQ(opener_program("", desktop), desktop);
  EXPECT_EQ(opener_program(named.c_str(), desktop), named);
  // A bare name is refused rather than searched for, and the error quotes it.
  EXPECT_EQ(opener_program("browser", desktop),
            std::unexpected(std::string("MORVANE_OPENER must name a program by its full path: \"browser\"")));
  // A named program that does not exist is an error, even though the desktop's opener is still
  // there to fall back on.
  EXPECT_FALSE(opener_program((root / "missing").c_str(), desktop).has_value());
  // Removed only now, since the checks above need it to exist.
  fs::remove(desktop);
  const auto none = opener_program(nullptr, desktop);
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(none.error().starts_with("nothing here opens links: ")) << none.error();
  fs::remove_all(root);
}

}  // namespace
}  // namespace app::shell

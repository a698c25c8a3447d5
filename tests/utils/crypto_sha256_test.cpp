/*
 * Checks SHA-256 two ways against fixed digests: over a whole file, and over the same bytes fed to
 * a streaming hasher in pieces. A file that is not there must give an error text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "utils/crypto.h"

namespace app::utils::crypto {
namespace {

// Known digests; the large case crosses the 1 MiB block and 8 KiB buffer edges.
TEST(DownloadSha256, FileDigestsMatchKnownValues) {
  struct Case {
    std::string content;
    std::string hex;
  };
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1024 * 1024 + 1, 'a'), "4a3f0c0c213adea174f9a3d4c13177315b588bdb2e9c1012d3d0bf0453ca0f6a"},
  };
  support::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.size());
    const auto file = dir.path() / "data";
    // The unnamed stream closes at the end of this statement, so the content is on file before it
    // is hashed.
    std::ofstream(file, std::ios::binary) << c.content;
    const auto digest = file_sha256(file);
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(to_hex(*digest), c.hex);

    Sha256 streamed;
    // The large case takes 1049 updates, the last of 577 bytes; the empty one takes none, so
    // finish() alone must give the digest of no input.
    for (std::size_t at = 0; at < c.content.size(); at += 1000) streamed.update(std::string_view(c.content).substr(at, 1000));
    EXPECT_EQ(to_hex(streamed.finish()), c.hex);
  }
}

TEST(DownloadSha256, MissingFileFailsWithTheSystemText) {
  support::TempDir dir;
  const auto digest = file_sha256(dir.path() / "absent");
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error(), "No such file or directory");
}

}  // namespace
}  // namespace app::utils::crypto

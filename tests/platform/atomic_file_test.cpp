/*
 * Checks on real files that new content is written to a temporary file and takes the target's
 * place only at the end. AtomicFile goes through create or create_at, write, flush and commit in
 * that order, while replace_file does the job in one call and also prepares the starting files
 * here. Small helpers read back the folder's names, a file's text and its mode, so each test can
 * compare what is left on disk. The last test covers leftovers: which names count as a target's
 * temporaries, and which entries are removed.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace app::platform {
namespace {

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // The directory iterator gives no fixed order, so the names are sorted to be comparable.
  std::ranges::sort(names);
  return names;
}

// The marker stands for a file that cannot be read, so a missing file shows up as a mismatch and
// is not taken for an empty one.
std::string text_of(const fs::path& file) { return read_file(file).value_or("<unreadable>"); }

fs::perms mode_of(const fs::path& file) { return fs::status(file).permissions() & fs::perms::mask; }

TEST(ReplaceFile, NewContentAndModeTakeTheTargetsPlaceWithNothingLeftBeside) {
  support::TempDir dir;
  const auto target = dir.path() / "setting.yaml";
  ASSERT_TRUE(replace_file(target, "first\n"));
  EXPECT_EQ(mode_of(target), private_file);
  // The mode follows the latest call and is not inherited from the file being replaced: private by
  // default at first, shared now.
  ASSERT_TRUE(replace_file(target, "second\n", shared_file));
  EXPECT_EQ(text_of(target), "second\n");
  EXPECT_EQ(mode_of(target), shared_file);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"setting.yaml"});

  // A missing parent folder is not created; the system's own error text comes back.
  const auto missing = replace_file(dir.path() / "absent" / "setting.yaml", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(AtomicFile, TheTargetChangesOnlyAtTheCommit) {
  support::TempDir dir;
  const auto target = dir.path() / "config.yaml";
  ASSERT_TRUE(replace_file(target, "old"));
  auto file = AtomicFile::create(target, private_file);
  ASSERT_TRUE(file) << file.error();
  EXPECT_TRUE(is_temporary_of(file->temporary().filename().string(), "config.yaml"));
  ASSERT_TRUE(file->write("new "));
  ASSERT_TRUE(file->write("text"));
  // Without the flush, the text could still sit in a buffer when the temporary is read by its
  // path.
  ASSERT_TRUE(file->flush());
  EXPECT_EQ(text_of(file->temporary()), "new text") << "readable, to be checked, before the commit";
  EXPECT_EQ(text_of(target), "old");
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(text_of(target), "new text");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.yaml"});
}

TEST(AtomicFile, AnUncommittedTemporaryGoesUnlessItIsKept) {
  support::TempDir dir;
  const auto target = dir.path() / "config.yaml";
  const auto temporary = dir.path() / "config.yaml.tmp";
  {
    // The inner scope destroys the object without a commit, which is what removes the temporary.
    auto file = AtomicFile::create_at(temporary, target, private_file, Creation::truncate);
    ASSERT_TRUE(file && file->write("dropped"));
  }
  EXPECT_TRUE(names_in(dir.path()).empty());
  {
    auto file = AtomicFile::create_at(temporary, target, private_file, Creation::truncate);
    ASSERT_TRUE(file && file->write("refused by the check"));
    // Leaves the refused content on disk for inspection, while the target still does not come into
    // being.
    file->keep_on_failure();
  }
  EXPECT_EQ(text_of(temporary), "refused by the check");
  EXPECT_FALSE(fs::exists(target));
}

TEST(AtomicFile, ACallersTemporaryIsEmptiedAndNarrowedOrRefused) {
  support::TempDir dir;
  const auto target = dir.path() / "core.bin";
  const auto temporary = dir.path() / "core-1-2-3.tmp";
  ASSERT_TRUE(replace_file(temporary, "an older run's bytes", shared_file));

  // Exclusive creation fails if the name is taken, whereas truncate below reuses the file, empties
  // it and narrows its mode from shared to private.
  const auto refused = AtomicFile::create_at(temporary, target, shared_file, Creation::exclusive);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "File exists");

  auto reused = AtomicFile::create_at(temporary, target, private_file, Creation::truncate);
  ASSERT_TRUE(reused) << reused.error();
  EXPECT_EQ(mode_of(temporary), private_file) << "a secret never sits in a file others may read";
  ASSERT_TRUE(reused->write("new"));
  ASSERT_TRUE(reused->commit());
  EXPECT_EQ(text_of(target), "new");
}

TEST(StaleTemporaries, OnlyTheNamesOfOurWritersAreTaken) {
  struct Case {
    std::string name;
    bool ours;
  };
  // The rows accept the target's name, a dot and six letters or digits, with or without ".tmp".
  // Without ".tmp", six lower-case letters are not enough, as "backup" shows, while "x7kq2m"
  // passes with its digits.
  for (const auto& c : std::vector<Case>{
           {"setting.yaml.Ab3dE9.tmp", true},
           {"setting.yaml.abcdef.tmp", true},
           {"setting.yaml.Ab3dE9", true},  // the name earlier versions gave
           {"setting.yaml.x7kq2m", true},
           {"setting.yaml.backup", false},  // a name someone chose
           {"setting.yaml.Ab3dE.tmp", false},
           {"setting.yaml.Ab3dE90", false},
           {"setting.yaml.Ab-dE9", false},
           {"setting.yaml", false},
           {"setting.yamlAb3dE9", false},
           {"other.yaml.Ab3dE9", false},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_temporary_of(c.name, "setting.yaml"), c.ours);
  }

  support::TempDir dir;
  for (const char* name : {"setting.yaml", "setting.yaml.Ab3dE9", "setting.yaml.x1y2z3.tmp", "setting.yaml.backup"})
    ASSERT_TRUE(replace_file(dir.path() / name, "x"));
  // The name fits the pattern, but it is a folder and must stay, so the count below is 2. Capitals
  // sort before small letters, which puts it ahead of "setting.yaml.backup".
  fs::create_directory(dir.path() / "setting.yaml.D1r2c3");
  EXPECT_EQ(remove_stale_temporaries(dir.path() / "setting.yaml"), 2U);
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"setting.yaml", "setting.yaml.D1r2c3", "setting.yaml.backup"}));
}

}  // namespace
}  // namespace app::platform

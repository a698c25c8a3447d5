// The page's file scope: which paths each kind of access reaches, with links,
// dots and near-miss folder names in the way.
#include <gtest/gtest.h>

#include "shell/services/fs_fixture.h"

namespace app::shell::services {
namespace {

// Each row is judged by where the path leads, not by how it is spelled: data/in-link passes
// because its target is data/file.txt, while data/secret-link fails for read and write because its
// target lies in outside. Entry access looks at the link's own place instead, so the same link
// passes there.
TEST(FsScope, AllowsOnlyPathsThatResolveInsideARootThatPermitsTheAccess) {
  ScopeTree tree;
  struct Case {
    std::string path;  // below the temporary folder unless absolute
    Access access;
    bool allowed;
  };
  // Write rows may name files and folders that do not exist yet, such as data/new/deeper/file.txt,
  // so resolving must cope with a missing tail.
  const std::vector<Case> cases{
      {"data/file.txt", Access::read, true},
      {"data/file.txt", Access::write, true},
      {"data/new/deeper/file.txt", Access::write, true},
      {"cache/x.bin", Access::write, true},
      {"data", Access::entry, true},
      {"data/in-link", Access::read, true},  // a link that stays inside
      {"resource/core", Access::read, true},
      {"resource/core", Access::write, false},
      {"resource/new.txt", Access::write, false},
      {"resource/core", Access::entry, false},
      {"data/res-link/core", Access::write, false},  // the read-only root reached through a link
      {"outside/secret.txt", Access::read, false},
      {"data2/file.txt", Access::read, false},  // shares the root's name as a prefix only
      {"data/out/secret.txt", Access::read, false},
      {"data/secret-link", Access::read, false},
      {"data/secret-link", Access::write, false},
      {"data/dangling", Access::write, false},     // would create a file outside
      {"data/secret-link", Access::entry, true},   // removing the link itself stays inside
      {"data/out", Access::entry, true},
      {"data//./dir/", Access::read, true},
  };
  for (const auto& c : cases) {
    // Several rows share a path, so the access number is needed to tell which one failed.
    SCOPED_TRACE(c.path + " access " + std::to_string(static_cast<int>(c.access)));
    EXPECT_EQ(tree.scope.resolve(tree.at(c.path), c.access).has_value(), c.allowed);
  }
}

// The texts are compared whole. A refusal repeats the path as the caller spelled it, so
// data/secret-link is named and its target outside is not given away.
TEST(FsScope, RefusesWithTextsThatNameTheProblem) {
  ScopeTree tree;
  struct Case {
    std::string path;
    Access access;
    std::string error;
  };
  // Dots are refused even where they would stay inside, as in data/dir/../file.txt. The NUL row
  // passes its length of 8, since the literal alone would end at the zero byte and give /tmp/a.
  const std::vector<Case> cases{
      {tree.at("data/../outside/secret.txt"), Access::read,
       "the path may not contain \"..\": " + tree.at("data/../outside/secret.txt")},
      {tree.at("data/dir/../file.txt"), Access::read, "the path may not contain \"..\": " + tree.at("data/dir/../file.txt")},
      {"data/file.txt", Access::read, "the path is not absolute: data/file.txt"},
      {"", Access::read, "the path is empty"},
      {std::string("/tmp/a\0b", 8), Access::read, "the path holds a NUL byte"},
      {tree.at("outside/secret.txt"), Access::read, "Not allowed to read " + tree.at("outside/secret.txt")},
      {tree.at("data/secret-link"), Access::read, "Not allowed to read " + tree.at("data/secret-link")},
      {tree.at("resource/core"), Access::write, "Not allowed to write " + tree.at("resource/core")},
      {tree.at("resource/core"), Access::entry, "Not allowed to change " + tree.at("resource/core")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto resolved = tree.scope.resolve(c.path, c.access);
    // Stops here on an unexpected success, because error() may not be read from a result that
    // holds a value.
    ASSERT_FALSE(resolved.has_value());
    EXPECT_EQ(resolved.error(), c.error);
  }
}

TEST(FsScope, ResolvesToThePathTheOperationMustUse) {
  ScopeTree tree;
  // The temporary folder may itself be reached through a link. Resolved paths have such links
  // replaced, so the expected paths must start from the canonical form too.
  const auto root = std::filesystem::canonical(tree.temp.path());
  EXPECT_EQ(tree.scope.resolve(tree.at("data/in-link"), Access::read).value(), root / "data" / "file.txt");
  // Entry access keeps the link itself, so a remove or rename never acts on its target.
  EXPECT_EQ(tree.scope.resolve(tree.at("data/in-link"), Access::entry).value(), root / "data" / "in-link");
  // Neither a nor b exists, and the trailing slash has to go: as paths, "b/" and "b" compare
  // unequal because the slash adds an empty last element.
  EXPECT_EQ(tree.scope.resolve(tree.at("data/a/b/"), Access::write).value(), root / "data" / "a" / "b");
}

// The root is compared in its resolved form, so files are reached by the real folder name as well
// as by the alias, and the alias opens nothing beyond the folder it points to.
TEST(FsScope, ARootReachedThroughALinkStillCounts) {
  ScopeTree tree;
  // The link is made before the scope that names it, so the root can be resolved at any point from
  // here on.
  std::filesystem::create_directory_symlink(tree.data, tree.temp.path() / "data-alias");
  const FsScope through_alias({{tree.temp.path() / "data-alias", true}});
  EXPECT_TRUE(through_alias.resolve(tree.at("data/file.txt"), Access::write).has_value());
  EXPECT_TRUE(through_alias.resolve(tree.at("data-alias/file.txt"), Access::read).has_value());
  EXPECT_FALSE(through_alias.resolve(tree.at("outside/secret.txt"), Access::read).has_value());
}

TEST(FsScope, ALinkLoopFailsInsteadOfSpinning) {
  ScopeTree tree;
  // A link may be created before its target exists, which lets the two point at each other.
  std::filesystem::create_symlink(tree.data / "loop-b", tree.data / "loop-a");
  std::filesystem::create_symlink(tree.data / "loop-a", tree.data / "loop-b");
  const auto resolved = tree.scope.resolve(tree.at("data/loop-a"), Access::read);
  ASSERT_FALSE(resolved.has_value());
  // Just the start is compared, since the message goes on after it.
  EXPECT_TRUE(resolved.error().starts_with("Too many levels of symbolic links")) << resolved.error();
}

}  // namespace
}  // namespace app::shell::services

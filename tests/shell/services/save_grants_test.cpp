// A file the user chose in a save dialog: the page that asked may write that
// file whole, once, and nothing else outside its folders.
#include "shell/services/save_grants.h"

#include <gtest/gtest.h>

#include "records/json.h"
#include "shell/services/base64.h"
#include "shell/services/fs.h"
#include "shell/services/fs_fixture.h"
#include "shell/services/page_paths.h"

namespace app::shell::services {
namespace {

namespace fs = std::filesystem;

JsonValue write(const std::string& path, const std::string& bytes) {
  JsonValue out = JsonValue::Object{};
  out.set("path", path);
  out.set("contents", base64_encode(bytes));
  return out;
}

struct ChosenFile : ::testing::Test {
  ScopeTree tree;
  std::shared_ptr<PageGeneration> pages = std::make_shared<PageGeneration>();
  std::shared_ptr<SaveGrants> grants = std::make_shared<SaveGrants>(pages);
  FsScope scope{{{tree.data, true}, {tree.cache, true}, {tree.resource, false}}, grants};

  CommandResult run(std::string_view command, const JsonValue& arguments) {
    return run_fs_command(scope, command, arguments);
  }
  std::string refusal(const std::string& relative) const { return "Not allowed to write " + tree.at(relative); }
};

TEST_F(ChosenFile, IsWrittenOnceAndNothingBesideItOpens) {
  ASSERT_TRUE(grants->grant(tree.outside / "picture.jpg", 0));

  EXPECT_EQ(run("fs|write_file", write(tree.at("outside/other.jpg"), "x")).error(), refusal("outside/other.jpg"));
  JsonValue copy = JsonValue::Object{};
  copy.set("source", tree.at("data/file.txt"));
  copy.set("destination", tree.at("outside/picture.jpg"));
  EXPECT_EQ(run("fs|copy_file", copy).error(), refusal("outside/picture.jpg"));

  ASSERT_TRUE(run("fs|write_file", write(tree.at("outside/picture.jpg"), "\xff\xd8jpeg")));
  EXPECT_EQ(ScopeTree::text_of(tree.outside / "picture.jpg"), "\xff\xd8jpeg");
  EXPECT_EQ(run("fs|write_file", write(tree.at("outside/picture.jpg"), "again")).error(),
            refusal("outside/picture.jpg"));
  EXPECT_EQ(ScopeTree::text_of(tree.outside / "picture.jpg"), "\xff\xd8jpeg");
}

TEST_F(ChosenFile, CountsInItsResolvedFormWhicheverSpellingReachesIt) {
  // The choice named a link; the grant is for the file behind it, reached here by a folder link.
  ASSERT_TRUE(grants->grant(tree.data / "dangling", 0));
  JsonValue text = JsonValue::Object{};
  text.set("path", tree.at("data/out/./new.txt"));
  text.set("contents", "chosen");
  ASSERT_TRUE(run("fs|write_text_file", text));
  EXPECT_EQ(ScopeTree::text_of(tree.outside / "new.txt"), "chosen");
}

TEST_F(ChosenFile, NeverOpensTheProgramsFolder) {
  ASSERT_TRUE(grants->grant(tree.resource / "core", 0));
  EXPECT_EQ(run("fs|write_file", write(tree.at("resource/core"), "x")).error(), refusal("resource/core"));
  EXPECT_EQ(ScopeTree::text_of(tree.resource / "core"), "program");
  EXPECT_EQ(grants->grant("picture.jpg", 0).error(), "the chosen path is not absolute: picture.jpg");
}

TEST_F(ChosenFile, BelongsToThePageThatAsked) {
  // Granted while the page that asked was in the window, unused when it is replaced.
  ASSERT_TRUE(grants->grant(tree.outside / "before.jpg", 0));
  pages->advance(PageEnd::loaded_again);
  EXPECT_EQ(run("fs|write_file", write(tree.at("outside/before.jpg"), "x")).error(), refusal("outside/before.jpg"));

  // A dialog the earlier page opened, answered once the new page is in: nothing is granted.
  EXPECT_EQ(grants->grant(tree.outside / "late.jpg", 0).error(), "the page that asked is gone");
  EXPECT_EQ(run("fs|write_file", write(tree.at("outside/late.jpg"), "x")).error(), refusal("outside/late.jpg"));
  EXPECT_FALSE(fs::exists(tree.outside / "before.jpg"));
  EXPECT_FALSE(fs::exists(tree.outside / "late.jpg"));

  // The page now in the window gets its own choices; a renderer's end ends them too.
  ASSERT_TRUE(grants->grant(tree.outside / "own.jpg", 1));
  ASSERT_TRUE(run("fs|write_file", write(tree.at("outside/own.jpg"), "x")));
  ASSERT_TRUE(grants->grant(tree.outside / "crashed.jpg", 1));
  pages->advance(PageEnd::renderer_ended);
  EXPECT_EQ(run("fs|write_file", write(tree.at("outside/crashed.jpg"), "x")).error(), refusal("outside/crashed.jpg"));
}

TEST_F(ChosenFile, ReachesTheNativeMethodsThatWriteAFileWhole) {
  // The log archive the user saves goes through the same scope as the file commands.
  const auto paths = scoped_page_paths(std::make_shared<const FsScope>(scope));
  EXPECT_EQ(paths->writable(tree.at("outside/logs.zip")).error(), refusal("outside/logs.zip"));
  ASSERT_TRUE(grants->grant(tree.outside / "logs.zip", 0));
  EXPECT_EQ(paths->writable(tree.at("outside/logs.zip")), tree.outside / "logs.zip");
  EXPECT_EQ(paths->writable(tree.at("outside/logs.zip")).error(), refusal("outside/logs.zip"));
  EXPECT_EQ(paths->writable(tree.at("data/logs.zip")), tree.data / "logs.zip");
}

}  // namespace
}  // namespace app::shell::services

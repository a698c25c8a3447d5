// The page's file commands on a real tree: what each does inside the scope,
// and that a refusal leaves the files outside untouched.
#include <gtest/gtest.h>

#include "shell/services/fs_fixture.h"
#include "records/json.h"
#include "shell/services/base64.h"
#include "shell/services/fs.h"

namespace app::shell::services {
namespace {

namespace fs = std::filesystem;

// Builds the argument object of a command. An empty list gives an object without members, which is
// how the missing-argument case is made.
JsonValue args(std::initializer_list<std::pair<std::string, JsonValue>> members) {
  JsonValue out = JsonValue::Object{};
  for (const auto& [key, value] : members) out.set(key, value);
  return out;
}

// Every test gets its own ScopeTree, so files written or removed in one test do not show up in
// another. Commands go through the scope, while direct checks use the tree's paths.
struct FsCommands : ::testing::Test {
  ScopeTree tree;
  CommandResult run(std::string_view command, const JsonValue& arguments) {
    return run_fs_command(tree.scope, command, arguments);
  }
  std::string path(const std::string& relative) const { return tree.at(relative); }
};

TEST_F(FsCommands, TextAndBytesRoundTrip) {
  ASSERT_TRUE(run("fs|write_text_file", args({{"path", path("data/note.txt")}, {"contents", "héllo\n"}})));
  EXPECT_EQ(run("fs|read_text_file", args({{"path", path("data/note.txt")}})).value(), JsonValue("héllo\n"));

  // The length is given because the first byte is zero and would otherwise end the string. The six
  // bytes are 00, ff, 10 and the letters z, i, p; 0xff also makes them invalid as UTF-8, so they
  // can travel in JSON only as base64.
  const std::string bytes("\x00\xff\x10zip", 6);
  ASSERT_TRUE(run("fs|write_file", args({{"path", path("cache/blob.bin")}, {"contents", base64_encode(bytes)}})));
  // Read from disk without the command, to prove that the file holds the decoded bytes and not the
  // base64 text.
  EXPECT_EQ(ScopeTree::text_of(tree.cache / "blob.bin"), bytes);
  EXPECT_EQ(run("fs|read_file", args({{"path", path("cache/blob.bin")}})).value(), JsonValue(base64_encode(bytes)));
  // The resource folder is readable.
  EXPECT_EQ(run("fs|read_text_file", args({{"path", path("resource/core")}})).value(), JsonValue("program"));
}

// Walks one folder through its life, so the steps depend on each other: the listings need the two
// files written before them, and the last check needs the recursive removal.
TEST_F(FsCommands, FoldersAreCreatedListedAndRemoved) {
  // The parent data/a is missing, and without recursive it is not created on the way.
  EXPECT_EQ(run("fs|create_dir", args({{"path", path("data/a/b")}, {"recursive", false}})).error(),
            "No such file or directory: " + path("data/a/b"));
  ASSERT_TRUE(run("fs|create_dir", args({{"path", path("data/a/b")}, {"recursive", true}})));
  ASSERT_TRUE(run("fs|create_dir", args({{"path", path("data/a/b")}, {"recursive", false}})));  // already there
  ASSERT_TRUE(run("fs|write_text_file", args({{"path", path("data/a/b/z.txt")}, {"contents", "z"}})));
  ASSERT_TRUE(run("fs|write_text_file", args({{"path", path("data/a/y.txt")}, {"contents", "y"}})));

  // The whole JSON text is compared, so the order of entries and keys counts. A folder has a
  // children list even when it is not descended into: b holds z.txt but shows an empty list here.
  // A file has no children key.
  const auto shallow = run("fs|read_dir", args({{"path", path("data/a")}}));
  EXPECT_EQ(records::to_json(shallow.value()),
            R"([{"path":")" + path("data/a/b") + R"(","name":"b","children":[]},{"path":")" + path("data/a/y.txt") +
                R"(","name":"y.txt"}])");
  // The request ends in a slash, yet the listed paths hold a single one, as in data/a/b. With
  // recursive, b now lists z.txt.
  const auto deep = run("fs|read_dir", args({{"path", path("data/a/")}, {"recursive", true}}));
  EXPECT_EQ(records::to_json(deep.value()),
            R"([{"path":")" + path("data/a/b") + R"(","name":"b","children":[{"path":")" + path("data/a/b/z.txt") +
                R"(","name":"z.txt"}]},{"path":")" + path("data/a/y.txt") + R"(","name":"y.txt"}])");

  // Without recursive a filled folder must survive, which the next removal relies on.
  const auto kept = run("fs|remove_dir", args({{"path", path("data/a")}, {"recursive", false}}));
  ASSERT_FALSE(kept.has_value());
  EXPECT_TRUE(kept.error().starts_with("Directory not empty")) << kept.error();
  ASSERT_TRUE(run("fs|remove_dir", args({{"path", path("data/a")}, {"recursive", true}})));
  EXPECT_EQ(run("fs|exists", args({{"path", path("data/a")}})).value(), JsonValue(false));
}

TEST_F(FsCommands, FilesAreCopiedRenamedAndRemoved) {
  // The source needs read access only, so a file may be copied out of the read-only root.
  ASSERT_TRUE(run("fs|copy_file", args({{"source", path("resource/core")}, {"destination", path("data/core.copy")}})));
  EXPECT_EQ(ScopeTree::text_of(tree.data / "core.copy"), "program");
  // Source and destination lie in different roots; a rename needs change access at both ends, and
  // data and cache both permit it.
  ASSERT_TRUE(run("fs|rename_file", args({{"oldPath", path("data/core.copy")}, {"newPath", path("cache/core.moved")}})));
  EXPECT_EQ(run("fs|exists", args({{"path", path("data/core.copy")}})).value(), JsonValue(false));
  EXPECT_EQ(run("fs|exists", args({{"path", path("cache/core.moved")}})).value(), JsonValue(true));
  ASSERT_TRUE(run("fs|remove_file", args({{"path", path("cache/core.moved")}})));
  EXPECT_FALSE(fs::exists(tree.cache / "core.moved"));
  // A folder is refused by remove_file even though it lies in a writable root; folders go through
  // remove_dir.
  EXPECT_TRUE(run("fs|remove_file", args({{"path", path("data/dir")}})).error().starts_with("Is a directory"));
  EXPECT_TRUE(run("fs|remove_file", args({{"path", path("data/none")}})).error().starts_with("No such file"));
}

TEST_F(FsCommands, DigestIsComputedHereAndRefusedOutsideTheScope) {
  // The expected digest belongs to the text "program" that ScopeTree puts into resource/core, so
  // changing the fixture's text breaks this check.
  EXPECT_EQ(run("fs|sha256", args({{"path", path("resource/core")}})).value(),
            JsonValue("1310ca2c8932dbd118668bd97442558a3e1f546b5e15c69699dfbd6024f548d8"));
  EXPECT_TRUE(run("fs|sha256", args({{"path", path("data/none")}})).error().starts_with("No such file"));
  EXPECT_TRUE(run("fs|sha256", args({{"path", path("data/dir")}})).error().starts_with("Is a directory"));
  // The file exists, so the refusal comes from the scope. A missing file inside a root gives the
  // system's message instead, as above.
  EXPECT_EQ(run("fs|sha256", args({{"path", path("outside/secret.txt")}})).error(),
            "Not allowed to read " + path("outside/secret.txt"));
}

// Removal uses entry access, which keeps the link itself as the thing to act on. If the link were
// followed, the secret outside would be deleted.
TEST_F(FsCommands, RemovingALinkThatLeadsOutRemovesOnlyTheLink) {
  ASSERT_TRUE(run("fs|remove_file", args({{"path", path("data/secret-link")}})));
  // is_symlink looks at the link itself. exists would follow it and also say false for a link left
  // behind after its target was deleted.
  EXPECT_FALSE(fs::is_symlink(tree.data / "secret-link"));
  EXPECT_EQ(ScopeTree::text_of(tree.outside / "secret.txt"), "secret");
  // A link to a folder does not count as a folder here, so even a recursive removal cannot walk
  // through it into outside.
  EXPECT_EQ(run("fs|remove_dir", args({{"path", path("data/out")}, {"recursive", true}})).error(),
            "Not a directory: " + path("data/out"));
  EXPECT_TRUE(fs::exists(tree.outside / "secret.txt"));
}

// Runs all refusals on one tree and then inspects the disk, since a command could report an error
// after it had already changed something.
TEST_F(FsCommands, RefusalsLeaveEverythingOutsideAsItWas) {
  struct Case {
    std::string command;
    JsonValue arguments;
    std::string error;
  };
  // Each row is wrong in one respect. The write to resource/core carries valid base64, so the path
  // is what gets refused, and the row with broken base64 names a writable path. The verb tells
  // which access was asked for: exists and read_dir count as read, create_dir as write, rename and
  // remove as change. A copy asks for read at its source and write at its destination.
  const std::vector<Case> cases{
      {"fs|read_text_file", args({{"path", path("data/../outside/secret.txt")}}),
       "the path may not contain \"..\": " + path("data/../outside/secret.txt")},
      {"fs|read_text_file", args({{"path", path("data/out/secret.txt")}}), "Not allowed to read " + path("data/out/secret.txt")},
      {"fs|write_text_file", args({{"path", path("data/secret-link")}, {"contents", "x"}}),
       "Not allowed to write " + path("data/secret-link")},
      {"fs|write_text_file", args({{"path", path("data/dangling")}, {"contents", "x"}}),
       "Not allowed to write " + path("data/dangling")},
      {"fs|write_file", args({{"path", path("resource/core")}, {"contents", "eA=="}}),
       "Not allowed to write " + path("resource/core")},
      {"fs|create_dir", args({{"path", path("resource/sub")}, {"recursive", true}}), "Not allowed to write " + path("resource/sub")},
      {"fs|copy_file", args({{"source", path("outside/secret.txt")}, {"destination", path("data/stolen")}}),
       "Not allowed to read " + path("outside/secret.txt")},
      {"fs|copy_file", args({{"source", path("data/file.txt")}, {"destination", path("outside/put.txt")}}),
       "Not allowed to write " + path("outside/put.txt")},
      {"fs|rename_file", args({{"oldPath", path("data/file.txt")}, {"newPath", path("outside/moved.txt")}}),
       "Not allowed to change " + path("outside/moved.txt")},
      {"fs|remove_file", args({{"path", path("resource/core")}}), "Not allowed to change " + path("resource/core")},
      {"fs|remove_dir", args({{"path", path("outside")}, {"recursive", true}}), "Not allowed to change " + path("outside")},
      {"fs|exists", args({{"path", path("outside/secret.txt")}}), "Not allowed to read " + path("outside/secret.txt")},
      {"fs|read_dir", args({{"path", path("data/out")}}), "Not allowed to read " + path("data/out")},
      {"fs|read_file", args({}), "invalid argument path of command fs|read_file: expected text"},
      {"fs|read_file", args({{"path", 5}}), "invalid argument path of command fs|read_file: expected text"},
      {"fs|write_file", args({{"path", path("data/b.bin")}, {"contents", "not base64!"}}),
       "invalid argument contents of command fs|write_file: expected base64 text"},
      {"fs|read_dir", args({{"path", path("data")}, {"recursive", "yes"}}),
       "invalid argument recursive of command fs|read_dir: expected boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + records::to_json(c.arguments));
    const auto result = run(c.command, c.arguments);
    // An unexpected success ends the test at once, and the trace names the command and arguments.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_EQ(ScopeTree::text_of(tree.outside / "secret.txt"), "secret");
  // This is the target of data/dangling: a write that followed the link would have created it.
  EXPECT_FALSE(fs::exists(tree.outside / "new.txt"));
  EXPECT_FALSE(fs::exists(tree.outside / "put.txt"));
  EXPECT_EQ(ScopeTree::text_of(tree.resource / "core"), "program");
  EXPECT_FALSE(fs::exists(tree.resource / "sub"));
  // The source of the refused rename must still be in place, so the destination has to be checked
  // before anything moves.
  EXPECT_TRUE(fs::exists(tree.data / "file.txt"));
}

TEST_F(FsCommands, TextReadsRefuseBytesThatAreNotUtf8) {
  // In UTF-8 the byte 0xe9 opens a three-byte sequence, and here the file ends right after it, so
  // the text is invalid.
  ScopeTree::put(tree.data / "latin1.txt", "caf\xe9");
  const auto result = run("fs|read_text_file", args({{"path", path("data/latin1.txt")}}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the file is not UTF-8 text: " + path("data/latin1.txt"));
  // The same file can still be read as bytes, because base64 carries any content unchanged.
  EXPECT_EQ(run("fs|read_file", args({{"path", path("data/latin1.txt")}})).value(), JsonValue(base64_encode("caf\xe9")));
}

}  // namespace
}  // namespace app::shell::services

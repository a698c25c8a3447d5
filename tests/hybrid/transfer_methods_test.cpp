// The native methods that move files, through the dispatcher: a verified
// download and a log upload against loopback servers, with their progress
// reaching the page as "js_progress", and the archive saved where the page says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hybrid/native_methods_fixture.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "utils/crypto.h"

namespace app::hybrid {
namespace {

using fixture::error;
using fixture::NativeApp;
using fixture::no_value;
using Reply = app::support::LoopbackServer::Reply;
using Received = app::support::LoopbackServer::Request;

using native_methods_transfers = fixture::NativeMethods;

// The progress texts the page received for one call, in order.
std::vector<std::string> progress_of(const std::vector<std::string>& payloads, std::uint64_t id) {
  std::vector<std::string> reports;
  for (const auto& payload : payloads) {
    // The parsed message is held in a local because the pointers returned by find refer into it. A
    // payload that does not parse is replaced by a default value instead of ending the loop.
    const auto message = records::from_json<records::JsonValue>(payload).value_or(records::JsonValue{});
    const auto* callback_id = message.find("callbackId");
    const auto* progress = message.find("progress");
    // Each pointer and each kind is tested before it is dereferenced. The progress is itself JSON
    // text inside a string, so it is collected as text and compared literally by the tests.
    if (callback_id && callback_id->as_unsigned() && *callback_id->as_unsigned() == id && progress &&
        progress->as_string())
      reports.push_back(*progress->as_string());
  }
  return reports;
}

TEST_F(native_methods_transfers, DownloadReportsProgressAndKeepsOnlyAVerifiedFile) {
  const std::string body(200000, 'x');
  // The handler refers to the body, which is declared before the server and therefore outlives it.
  app::support::LoopbackServer server([&](const Received&) { return Reply::sharing(body); });
  const auto target = utils::path::Path::global().download_dir / "file" / "rules.yaml";
  utils::crypto::Sha256 hasher;
  hasher.update(body);
  const auto digest = utils::crypto::to_hex(hasher.finish());
  const auto params = [&](const std::string& sha256) {
    // The record is encoded twice: the inner text is a JSON object, and the outer to_json turns it
    // into the string parameter the method takes. The path goes through to_json too and brings its
    // own quotes, while the URL and digest are placed between quotes written here.
    return records::to_json(R"({"url":")" + server.url("/rules.yaml") + R"(","sha256":")" + sha256 +
                            R"(","path":)" + records::to_json(target.string()) + "}");
  };

  // The id has to be read before the call, since call() advances the counter.
  const auto id = next_id();
  EXPECT_EQ(call("native::core::download::download", params(digest)), no_value());
  EXPECT_EQ(support::read_file(target), body);
  const auto reports = progress_of(payloads("js_progress"), id);
  // Only the first and last reports are fixed, at 0 and 200000 bytes; how many come between them
  // is left open.
  ASSERT_GE(reports.size(), 2U);
  EXPECT_EQ(reports.front(), R"({"loaded":0,"total":200000})");
  EXPECT_EQ(reports.back(), R"({"loaded":200000,"total":200000})");

  // Without this removal the file from the successful download would still be there, and the check
  // after the failed one would say nothing about it.
  std::filesystem::remove(target);
  EXPECT_EQ(call("native::core::download::download", params(std::string(64, '0'))), error("verify_file_failed"));
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(native_methods_transfers, ZipLogsWritesTheArchiveOnlyWhereThePagesFilesMayGo) {
  const auto& paths = utils::path::Path::global();
  const auto archive = paths.data_dir / "saved logs.zip";
  EXPECT_EQ(call("native::core::log::zipLogs", records::to_json(archive.string())), no_value());
  // These four bytes open a zip entry's local header, so the archive holds at least one entry; an
  // empty zip starts differently.
  EXPECT_TRUE(support::read_file(archive).starts_with("PK\x03\x04"));

  // Outside the application's folders nothing is written, also through a link from inside.
  const auto outside = NativeApp::get().home.path() / "outside.txt";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // first call.
  std::ofstream(outside) << "kept";
  std::filesystem::create_symlink(outside, paths.data_dir / "link.zip");
  struct Case {
    std::string path;
    std::string error;
  };
  // The refusals name the path as the page gave it, for the link too, not where it leads. A
  // missing folder outside gets the same refusal as an existing file there, whereas one inside the
  // data folder passes the scope check and fails with the system's own text.
  for (const auto& c : std::vector<Case>{
           {outside.string(), "Not allowed to write " + outside.string()},
           {(paths.data_dir / "link.zip").string(),
            "Not allowed to write " + (paths.data_dir / "link.zip").string()},
           {"/nonexistent/folder/logs.zip", "Not allowed to write /nonexistent/folder/logs.zip"},
           {"saved.zip", "the path is not absolute: saved.zip"},
           {(paths.data_dir / "no-folder" / "logs.zip").string(), "No such file or directory"},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(call("native::core::log::zipLogs", records::to_json(c.path)), error(c.error));
  }
  // Two of the cases lead to this file, directly and through the link, so its text shows that
  // neither wrote to it.
  EXPECT_EQ(support::read_file(outside), "kept");
}

TEST_F(native_methods_transfers, UploadLogsPostsTheArchiveAndAnswersTheStoragesHash) {
  app::support::LoopbackServer server([](const Received&) { return Reply::of(R"({"key":"logs/k1","hash":"Fh8x"})"); });
  const auto id = next_id();
  const auto params = records::to_json(R"({"url":")" + server.url("/upload") + R"(","token":"t0k3n","key":"logs/k1"})");
  // Of the storage's reply only the hash becomes the answer, as a JSON string with its quotes.
  EXPECT_EQ(call("native::core::log::uploadLogs", params), fixture::data(R"("Fh8x")"));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_TRUE(requests[0].header("Content-Type").starts_with("multipart/form-data; boundary="));
  EXPECT_NE(requests[0].body.find("t0k3n"), std::string::npos);
  const auto reports = progress_of(payloads("js_progress"), id);
  ASSERT_FALSE(reports.empty());
  // The total depends on the size of the archive, so the comparison stops before it.
  EXPECT_TRUE(reports.front().starts_with(R"({"loaded":0,"total":)")) << reports.front();
  EXPECT_EQ(NativeApp::get().log_text().find("t0k3n"), std::string::npos) << "the token stays out of the log";

  app::support::LoopbackServer refusing([](const Received&) { return Reply::of("denied", 403); });
  const auto refused =
      call("native::core::log::uploadLogs",
           records::to_json(R"({"url":")" + refusing.url("/upload") + R"(","token":"t","key":"k"})"));
  // A 403 must reach the page as an error; its wording is not fixed here.
  EXPECT_TRUE(refused.error.has_value());
}

}  // namespace
}  // namespace app::hybrid

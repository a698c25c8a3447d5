/*
 * Runs the log upload against a local HTTP server and checks the request, the progress reports,
 * the outcome and the cleanup. The fixture's run packs one log into the temp folder, posts it and
 * collects each report; the server records what it received, and parts_of splits that body back
 * into its form fields. Two further groups of checks look at the body stream and the archive name
 * on their own. Whatever the outcome, the temp folder must be empty afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/log/archive.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "utils/oss/oss.h"

namespace app::core::log {
namespace {

using Reply = support::LoopbackServer::Reply;
using Received = support::LoopbackServer::Request;

// The parts of a multipart/form-data body: name, head and content of each.
struct Part {
  std::string head;
  std::string content;
};

// Splits the body at the boundary named in the Content-Type header. A body that is cut short gives
// the parts completed so far, and a missing boundary gives none, so callers check the count before
// indexing.
std::vector<Part> parts_of(const Received& request) {
  std::vector<Part> parts;
  const std::string type = request.header("Content-Type");
  const auto at = type.find("boundary=");
  if (at == std::string::npos) return parts;
  // The 9 skips "boundary="; in the body each boundary is preceded by two dashes.
  const std::string delimiter = "--" + type.substr(at + 9);
  std::size_t pos = request.body.find(delimiter);
  while (pos != std::string::npos) {
    pos += delimiter.size();
    // Two more dashes after the delimiter mark the end of the form.
    if (request.body.compare(pos, 2, "--") == 0) break;
    const auto head_end = request.body.find("\r\n\r\n", pos);
    // If the head has no end, this search starts at npos and finds nothing, so the check below
    // covers both failures before any substr.
    const auto next = request.body.find("\r\n" + delimiter, head_end);
    if (head_end == std::string::npos || next == std::string::npos) break;
    // The offsets skip the line break after the delimiter (2) and the blank line that ends the
    // head (4), leaving neither in the part.
    parts.push_back(
        {request.body.substr(pos + 2, head_end - pos - 2), request.body.substr(head_end + 4, next - head_end - 4)});
    // Moves past the line break onto the next delimiter, which the top of the loop then skips.
    pos = next + 2;
  }
  return parts;
}

class Upload : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(logs());
    fs::create_directories(temp());
    std::ofstream(logs() / "2024-05-01-09-07.log") << std::string(20'000, 'l');
    // A fixed report keeps the archive independent of the machine.
    options.system_report = [] { return std::string("report\n"); };
  }

  fs::path logs() const { return dir.path() / "log"; }
  fs::path temp() const { return dir.path() / "temp"; }

  std::expected<std::string, std::string> run(const std::string& url) {
    // Reports from an earlier run must not mix with those of this one.
    reports.clear();
    return upload_logs(
        records::UploadParams{.url = url, .token = "tok", .key = "logs/k1"},
        [this](const std::string& report) { reports.push_back(report); }, temp(), logs(), options);
  }

  support::TempDir dir;
  utils::zip::ZipOptions options;
  std::vector<std::string> reports;
};

TEST_F(Upload, PostsTheArchiveAsAStreamedFormAndAnswersTheHash) {
  support::LoopbackServer server([](const Received&) { return Reply::of(R"({"key":"logs/k1","hash":"Fh8x"})"); });
  const auto hash = run(server.url("/upload"));
  ASSERT_TRUE(hash) << hash.error();
  EXPECT_EQ(*hash, "Fh8x");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/upload");
  EXPECT_EQ(request.header("Transfer-Encoding"), "chunked");  // no declared length
  EXPECT_TRUE(request.header("Content-Type").starts_with("multipart/form-data; boundary="));
  const auto parts = parts_of(request);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].head, "Content-Disposition: form-data; name=\"key\"");
  EXPECT_EQ(parts[0].content, "logs/k1");
  EXPECT_EQ(parts[1].head, "Content-Disposition: form-data; name=\"token\"");
  EXPECT_EQ(parts[1].content, "tok");
  // Twelve digits of time stamp, a number of one to four digits, and the suffix 0.
  const std::regex file_head(
      "Content-Disposition: form-data; name=\"file\"; filename=\"[0-9]{12}-[0-9]{1,4}-0\\.zip\"\r\n"
      "Content-Type: application/octet-stream");
  EXPECT_TRUE(std::regex_match(parts[2].head, file_head)) << parts[2].head;
  // The signature of a zip local file header.
  EXPECT_TRUE(parts[2].content.starts_with("PK\x03\x04"));
  // Entry names are stored uncompressed in a zip, so they can be found in the raw bytes.
  EXPECT_NE(parts[2].content.find("system.txt"), std::string::npos);

  // One report before sending, then one per chunk of at most 4096 bytes, up to the size.
  const std::string size = std::to_string(parts[2].content.size());
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), R"({"loaded":0,"total":)" + size + "}");
  // The archive may be smaller than one chunk, as repeated letters compress well; the first chunk
  // is then the whole file.
  EXPECT_EQ(reports[1], R"({"loaded":)" + std::to_string(std::min<std::size_t>(4096, parts[2].content.size())) +
                            R"(,"total":)" + size + "}");
  EXPECT_EQ(reports.back(), R"({"loaded":)" + size + R"(,"total":)" + size + "}");
  EXPECT_TRUE(fs::is_empty(temp()));
}

TEST_F(Upload, ReplyBodyDecidesTheOutcomeWhateverItsStatus) {
  struct Case {
    unsigned status;
    std::string body;
    std::expected<std::string, std::string> hash;
  };
  // A 500 reply with a hash succeeds and a 200 reply without one fails. Column 11 in the
  // missing-field error is the closing brace of the 11-character body.
  const std::vector<Case> cases = {
      {200, R"({"key":"k","hash":"h1"})", "h1"},
      {500, R"({"hash":"h2","key":"k"})", "h2"},
      {200, R"({"key":"k"})",
       std::unexpected("error decoding response body: missing field `hash` at line 1 column 11")},
      {200, "<html>busy</html>", std::unexpected("error decoding response body: expected value at line 1 column 1")},
      {404, "", std::unexpected("error decoding response body: EOF while parsing a value at line 1 column 0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    support::LoopbackServer server([&](const Received&) { return Reply::of(c.body, c.status); });
    EXPECT_EQ(run(server.url()), c.hash);
    EXPECT_TRUE(fs::is_empty(temp()));
  }
}

TEST_F(Upload, FailuresLeaveNoArchiveBehind) {
  std::string closed_url;
  {
    support::LoopbackServer server([](const Received&) { return Reply(); });
    // The server is destroyed with this block while its URL is kept, leaving an address to connect
    // to with no server behind it.
    closed_url = server.url();
  }
  const auto unreachable = run(closed_url);
  ASSERT_FALSE(unreachable);
  // The wording depends on the system and the HTTP library, so it is enough that there is some.
  EXPECT_FALSE(unreachable.error().empty());
  EXPECT_TRUE(fs::is_empty(temp()));

  const auto other_scheme = run("file:///etc/hostname");
  ASSERT_FALSE(other_scheme);
  EXPECT_TRUE(fs::is_empty(temp()));

  fs::remove(logs() / "2024-05-01-09-07.log");
  // The address is still unreachable, yet the error is about the logs: the archive is made before
  // any connection is tried.
  const auto no_logs = run(closed_url);
  ASSERT_FALSE(no_logs);
  EXPECT_EQ(no_logs.error(), "Log file not found.");
  EXPECT_TRUE(fs::is_empty(temp()));
}

TEST(UploadBody, StreamsChunksOfAtMost4096BytesWithOneReportEach) {
  support::TempDir dir;
  const fs::path archive = dir.path() / "a.zip";
  std::ofstream(archive, std::ios::binary) << std::string(10'000, 'z');
  // The stream reports only after a chunk is read, so the opening report of zero is added here.
  std::vector<std::string> reports = {progress_json(0, 10'000)};
  auto body = utils::oss::upload_body_stream(
      std::make_shared<const platform::Descriptor>(*platform::open_for_reading(archive)),
      [&](std::uint64_t done, std::uint64_t size) { reports.push_back(progress_json(done, size)); }, 10'000);
  // Far larger than 4096, so the chunk size seen below is the stream's own limit and not the
  // buffer's.
  std::vector<char> buffer(65'536);
  std::vector<std::size_t> chunks;
  // A read of zero bytes ends the stream; the bound keeps one that never ends from hanging the
  // test.
  for (int guard = 0; guard < 10; ++guard) {
    const auto got = body(buffer);
    ASSERT_TRUE(got);
    if (*got == 0) break;
    chunks.push_back(*got);
  }
  // 10000 bytes make two full chunks, 8192 in total, and a last one of 1808.
  EXPECT_EQ(chunks, (std::vector<std::size_t>{4096, 4096, 1808}));
  EXPECT_EQ(reports,
            (std::vector<std::string>{R"({"loaded":0,"total":10000})", R"({"loaded":4096,"total":10000})",
                                      R"({"loaded":8192,"total":10000})", R"({"loaded":10000,"total":10000})"}));
}

TEST(UploadName, MinuteStampRandomNumberAndZeroSuffix) {
  // The middle number runs from 0 to 9999 without leading zeros, which is why a lone 0 is a
  // separate alternative.
  const std::regex shape("[0-9]{12}-(0|[1-9][0-9]{0,3})-0\\.zip");
  for (int i = 0; i < 20; ++i) {
    const auto name = upload_archive_name();
    EXPECT_TRUE(std::regex_match(name, shape)) << name;
  }
}

}  // namespace
}  // namespace app::core::log

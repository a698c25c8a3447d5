/*
 * Drives downloads against a scripted loopback server and checks three things: the target file,
 * the progress reports and what else is left in the folder. The fixture gives each test a
 * temporary root, which is also the only folder its options allow as a destination. Its run()
 * starts the report list anew and passes the options on, while tests that need other limits,
 * threads or callbacks call download_file directly. Most checks end with a listing of the folder,
 * since a temporary file left beside the target would show there.
 */
#include "core/download/download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/eventually.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace app::core::download {
namespace {

using support::read_file;

using Reply = support::LoopbackServer::Reply;
using Received = support::LoopbackServer::Request;

// The SHA-256 digest of the three bytes "abc", the body sent by several of the servers below.
constexpr const char* abc_sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Sorted, because a directory iterator promises no order.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// The repeating alphabet makes a lost or displaced part change the content, which a body of equal
// bytes would not show as well.
std::string body_of(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

records::DownloadParams params(std::string url, const fs::path& target, std::optional<std::string> sha256 = {}) {
  return {.url = std::move(url), .sha256 = std::move(sha256), .path = target.string()};
}

class Download : public ::testing::Test {
 protected:
  // The targets lie under the root, so it has to be allowed. The limit of one second keeps the
  // stalled case short.
  DownloadOptions options() const {
    DownloadOptions chosen;
    chosen.allowed_roots = {root.path()};
    chosen.stall_timeout = std::chrono::seconds(1);
    return chosen;
  }

  // Runs one download, keeping its progress reports.
  std::expected<void, std::string> run(const std::string& url, const fs::path& target,
                                       std::optional<std::string> sha256 = std::nullopt) {
    // Keeps the reports of one call apart from those of the call before.
    reports.clear();
    return download_file(params(url, target, std::move(sha256)),
                         [this](const std::string& report) { reports.push_back(report); }, options());
  }

  support::TempDir root;
  std::vector<std::string> reports;
};

TEST_F(Download, BodyReachesTheTargetWithOrWithoutADeclaredLength) {
  struct Case {
    const char* name;
    Reply::Length length;
    const char* total;
  };
  const std::string body = body_of(300'000);
  // Only a declared length gives a total in the reports; with the other two it is null, as the end
  // is not known beforehand.
  for (const auto& c : std::vector<Case>{{"declared", Reply::Length::declared, "300000"},
                                         {"chunked", Reply::Length::chunked, "null"},
                                         {"until close", Reply::Length::until_close, "null"}}) {
    SCOPED_TRACE(c.name);
    support::LoopbackServer server([&](const Received&) {
      return Reply::of(body).with(c.length);
    });
    // The folder "nested" does not exist yet, so the download has to create it.
    const fs::path target = root.path() / "nested" / "rules.yaml";
    const auto done = run(server.url("/rules.yaml"), target);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(read_file(target), body);
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"rules.yaml"});

    // At least an opening report with nothing loaded and a closing one with the full size; how
    // many come between them is left open.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), std::string(R"({"loaded":0,"total":)") + c.total + "}");
    EXPECT_EQ(reports.back(), std::string(R"({"loaded":300000,"total":)") + c.total + "}");
    // The next case has to create the folder again.
    fs::remove_all(target.parent_path());
  }
}

TEST_F(Download, DigestDecidesWhetherTheTargetIsReplaced) {
  struct Case {
    std::optional<std::string> sha256;
    bool replaced;
  };
  support::LoopbackServer server([](const Received&) { return Reply::of("abc"); });
  // The same digest in capitals, to show that letter case does not matter in the comparison.
  std::string upper = abc_sha256;
  std::ranges::transform(upper, upper.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  for (const auto& c : std::vector<Case>{{abc_sha256, true},
                                         {upper, true},
                                         {std::nullopt, true},
                                         {std::string(64, '0'), false},
                                         {"", false}}) {
    SCOPED_TRACE(c.sha256.value_or("<none>"));
    const fs::path target = root.path() / "setup.exe";
    // The old content tells a target left alone from one that was replaced.
    std::ofstream(target) << "old";
    const auto done = run(server.url(), target, c.sha256);
    if (c.replaced) {
      ASSERT_TRUE(done) << done.error();
      EXPECT_EQ(read_file(target), "abc");
    } else {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error(), "verify_file_failed");
      // The digest is checked before the target is touched, so a mismatch keeps the previous file.
      EXPECT_EQ(read_file(target), "old");
    }
    EXPECT_EQ(names_in(root.path()), std::vector<std::string>{"setup.exe"});
  }
}

TEST_F(Download, FailedTransfersLeaveNoFileBehind) {
  struct Case {
    const char* name;
    Reply reply;
    std::string error;
  };
  // An HTTP error names its status. A connection that breaks off and one that falls silent share
  // one text, with or without a declared length.
  const std::vector<Case> cases = {
      {"not found", Reply::of("missing", 404), "Request Failed with status: '404'"},
      {"server error", Reply::of("", 503), "Request Failed with status: '503'"},
      {"dropped", Reply::of(body_of(50'000)).dropping_after(20'000), "Error while downloading file"},
      {"dropped chunked",
       Reply::of(body_of(50'000)).with(Reply::Length::chunked).dropping_after(20'000),
       "Error while downloading file"},
      {"stalled", Reply::of(body_of(50'000)).stalling_after(1000), "Error while downloading file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::LoopbackServer server([&](const Received&) { return c.reply; });
    const fs::path target = root.path() / "dl" / "file.bin";
    const auto done = run(server.url(), target);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.error);
    // Either outcome is fine: the folder was never created, or it was created and is empty again.
    EXPECT_TRUE(!fs::exists(target.parent_path()) || fs::is_empty(target.parent_path()));
    fs::remove_all(target.parent_path());
  }
}

TEST_F(Download, TheStallLimitCountsFromTheLastByte) {
  // A server that sends a first part at once and then nothing: the limit
  // runs from that last byte, not from when an average speed fell low.
  support::LoopbackServer server([](const Received&) { return Reply::of(body_of(50'000)).stalling_after(20'000); });
  DownloadOptions patient = options();
  // Twice the fixture's limit, so the lower bound of two seconds below could not be met if the
  // option were ignored.
  patient.stall_timeout = std::chrono::seconds(2);
  const auto started = std::chrono::steady_clock::now();
  // A null callback is allowed when no progress is wanted.
  const auto done = download_file(params(server.url(), root.path() / "file.bin"), nullptr, patient);
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Error while downloading file");
  EXPECT_GE(waited, std::chrono::seconds(2));
  // The limit is watched about once a second; four seconds spare leave room for a busy machine.
  EXPECT_LT(waited, std::chrono::seconds(6)) << std::chrono::duration<double>(waited).count() << " s";
}

// A download nobody waits for any more (an upgrade put off, a newer one in its place) ends at once,
// also while the server sends nothing, and leaves no part of its file.
TEST_F(Download, ACancelledDownloadStopsAndLeavesNoFile) {
  support::LoopbackServer server([](const Received&) { return Reply::of(body_of(50'000)).stalling_after(20'000); });
  const fs::path target = root.path() / "installer" / "setup.bin";
  DownloadOptions patient = options();
  // Far longer than the test should take, so that an early end is due to the cancel and not to the
  // stall limit.
  patient.stall_timeout = std::chrono::seconds(60);
  std::mutex mutex;
  bool received = false;
  std::expected<void, std::string> done;
  std::thread downloading([&] {
    done = download_file(
        params(server.url(), target),
        [&](const std::string& report) {
          std::lock_guard lock(mutex);
          // The opening report with nothing loaded does not count; the flag is set once bytes have
          // come in and then stays set.
          received = received || !report.starts_with("{\"loaded\":0,");
        },
        patient);
  });
  // Cancelling only after this point makes sure that the transfer is under way and the server
  // already silent or about to be.
  ASSERT_TRUE(support::eventually([&] {
    std::lock_guard lock(mutex);
    return received;
  }));
  // The result is the number of downloads stopped, and only those with exactly this target count.
  EXPECT_EQ(cancel_downloads_to((root.path() / "elsewhere.bin").string()), 0U);
  EXPECT_EQ(cancel_downloads_to(target.string()), 1U);
  // The other thread writes done, so it may be read only after the join.
  downloading.join();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), cancelled_text);
  EXPECT_FALSE(fs::exists(target));
  // The folder made for the download stays, but nothing is in it.
  EXPECT_TRUE(names_in(target.parent_path()).empty());
  // Once ended, it is no longer there to cancel.
  EXPECT_EQ(cancel_downloads_to(target.string()), 0U);
}

TEST_F(Download, RequestsThatCannotBeSentFailBeforeAnyFile) {
  // A port that was just free: nobody listens there.
  std::string closed_url;
  {
    // The server ends with this block, which leaves its port without a listener.
    support::LoopbackServer server([](const Received&) { return Reply{}; });
    closed_url = server.url("/gone");
  }
  // A refused connection and the two schemes other than http give the same text, built from the
  // URL as it was passed in.
  for (const std::string& url : {closed_url, std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/x")}) {
    SCOPED_TRACE(url);
    const auto done = run(url, root.path() / "x.txt");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Failed to GET from '" + url + "'");
    EXPECT_TRUE(fs::is_empty(root.path()));
  }
}

TEST_F(Download, RedirectsAreFollowedOnlyToHttp) {
  support::LoopbackServer server([](const Received& request) {
    if (request.target == "/moved") return Reply::redirect("/file");
    // A server's answer must not be able to turn a web download into the reading of a local file.
    if (request.target == "/elsewhere") return Reply::redirect("file:///etc/hostname");
    return Reply::of("abc");
  });
  const fs::path target = root.path() / "a.txt";
  // Passing the digest shows that the body saved is that of /file and not that of the redirect
  // itself.
  const auto moved = run(server.url("/moved"), target, abc_sha256);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(read_file(target), "abc");

  const auto elsewhere = run(server.url("/elsewhere"), root.path() / "b.txt");
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error(), "Failed to GET from '" + server.url("/elsewhere") + "'");
  EXPECT_EQ(names_in(root.path()), std::vector<std::string>{"a.txt"});
}

TEST_F(Download, TargetPathsAreCheckedBeforeTheRequest) {
  support::LoopbackServer server([](const Received&) { return Reply::of("abc"); });
  const std::string inside = root.path().string();
  struct Case {
    std::string path;
    std::string error;
  };
  // The first two have no file name at their end and "rules" has no parent folder. The others name
  // a file but lie outside the root: "/../" climbs out of it, and the root itself is not inside
  // itself.
  const std::vector<Case> cases = {
      {inside + "/dir/", "Can not get file name from '" + inside + "/dir/'"},
      {inside + "/dir/..", "Can not get file name from '" + inside + "/dir/..'"},
      {"rules", "Can not parent from 'rules'"},
      {"/etc/morvane-test.conf", "Download target is outside the application's folders: '/etc/morvane-test.conf'"},
      {inside + "/../escape.txt",
       "Download target is outside the application's folders: '" + inside + "/../escape.txt'"},
      {inside, "Download target is outside the application's folders: '" + inside + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto done = download_file({.url = server.url(), .sha256 = {}, .path = c.path}, nullptr, options());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.error);
  }
  // The server was reachable throughout, so an empty list shows that each path was refused before
  // a request went out.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(fs::exists("/etc/morvane-test.conf"));
  EXPECT_FALSE(fs::exists(root.path().parent_path() / "escape.txt"));

  // A link inside the folder that points out of it does not let a download through.
  fs::create_directory_symlink("/etc", root.path() / "link");
  // As text this path begins with the allowed root, so comparing the text alone would let it pass.
  const auto through_link = download_file(params(server.url(), root.path() / "link" / "x.conf"), nullptr, options());
  ASSERT_FALSE(through_link);
  EXPECT_FALSE(fs::exists("/etc/x.conf"));
}

TEST_F(Download, TemporaryFileSitsBesideTheTargetWithItsStemAndTheCallCounter) {
  support::LoopbackServer server([](const Received&) { return Reply::of("abc"); });
  std::vector<std::string> seen;
  // Serves as the progress callback, so it looks into the folder while a download is running. By
  // the time the call returns, the temporary file is gone.
  auto look = [&](const std::string&) {
    for (const auto& name : names_in(root.path()))
      if (name.ends_with(".tmp") && std::ranges::find(seen, name) == seen.end()) seen.push_back(name);
  };
  // The same target twice shows that the name differs from call to call. The last two show what
  // counts as the stem: ".hidden" is kept whole, while "setup.exe" loses its extension.
  for (const char* name : {"rules", "rules", ".hidden", "setup.exe"}) {
    const auto done = download_file(params(server.url(), (root.path() / name).string()), look, options());
    ASSERT_TRUE(done) << done.error();
  }
  std::vector<std::string> firsts;
  std::vector<std::uint64_t> counters;
  for (const auto& name : seen) {
    // stem-millis-random-counter.tmp
    const auto tail = name.substr(0, name.size() - 4);
    const auto last = tail.rfind('-');
    counters.push_back(std::stoull(tail.substr(last + 1)));
    // Keeps everything up to and including the first hyphen, so "setup-17-5-3.tmp" would give
    // "setup-".
    firsts.push_back(name.substr(0, name.find('-', 1) + 1));
  }
  ASSERT_EQ(firsts.size(), 4u);
  EXPECT_EQ(firsts, (std::vector<std::string>{"rules-", "rules-", ".hidden-", "setup-"}));
  // Compares neighbours and not fixed numbers, because downloads made earlier in the same process
  // have already moved the counter.
  for (std::size_t i = 1; i < counters.size(); ++i) EXPECT_EQ(counters[i], counters[i - 1] + 1);
}

TEST_F(Download, TemporariesOfCutOffDownloadsAreRemovedAtStartAndNothingElse) {
  struct Case {
    std::string name;
    bool temporary;
  };
  // A name counts if a stem that is not empty is followed by three numbers and ".tmp" ends it.
  // Hyphens in the stem do no harm, as "a-b-1-2-3.tmp" shows. Two numbers, a missing stem, a
  // letter among the numbers or a further extension rule a name out.
  for (const auto& c : std::vector<Case>{{"rules-1717171717171-42-3.tmp", true},
                                         {".hidden-1-0-1.tmp", true},
                                         {"a-b-1-2-3.tmp", true},
                                         {"release-notes.tmp", false},
                                         {"rules-1-2.tmp", false},
                                         {"-1-2-3.tmp", false},
                                         {"rules-1-2-3.tmp.part", false},
                                         {"rules-1-x-3.tmp", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_download_temporary(c.name), c.temporary);
  }
  fs::create_directories(root.path() / "rules");
  for (const char* name : {"rules/geoip-1717171717171-42-3.tmp", "setup-1-2-3.tmp", "rules/geoip.dat", "notes.tmp"})
    std::ofstream(root.path() / name) << "left";
  // One of the two lies in a subfolder, so the search goes below the root. The name notes.tmp has
  // the extension but not the numbers, and stays.
  EXPECT_EQ(remove_stale_temporaries(root.path()), 2U);
  EXPECT_EQ(names_in(root.path()), (std::vector<std::string>{"notes.tmp", "rules"}));
  EXPECT_EQ(names_in(root.path() / "rules"), std::vector<std::string>{"geoip.dat"});
}

TEST_F(Download, ConcurrentDownloadsToOneTargetLeaveOneIntactFile) {
  const std::string first = body_of(2'000'000);
  // Nothing but "z", so a file mixed from both bodies would equal neither.
  const std::string second(2'000'000, 'z');
  support::LoopbackServer server([&](const Received& request) {
    return Reply::sharing(request.target == "/first" ? first : second);
  });
  const fs::path target = root.path() / "core.bin";
  // Each thread writes its own element, and both are read only after the joins.
  std::expected<void, std::string> results[2];
  std::thread a([&] { results[0] = download_file(params(server.url("/first"), target.string()), nullptr, options()); });
  std::thread b([&] { results[1] = download_file(params(server.url("/second"), target.string()), nullptr, options()); });
  a.join();
  b.join();
  EXPECT_TRUE(results[0]) << results[0].error();
  EXPECT_TRUE(results[1]) << results[1].error();
  const std::string kept = read_file(target);
  // Either download may finish last, so both contents are right; what matters is that the file is
  // one of them in full.
  EXPECT_TRUE(kept == first || kept == second);
  EXPECT_EQ(names_in(root.path()), std::vector<std::string>{"core.bin"});
}

}  // namespace
}  // namespace app::core::download

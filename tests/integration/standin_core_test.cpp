// The main core manager with the stand-in core: a real core process with its
// controller, killed from outside and brought back.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "clash/core.h"
#include "clash/fake_core.h"
#include "runtime/asio.h"
#include "support/eventually.h"

namespace app::clash {
namespace {

using namespace std::chrono_literals;
namespace asio = runtime::asio;
namespace http = boost::beast::http;
using support::eventually;

std::uint16_t free_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// The status of GET /configs on the controller, or 0 when nothing answers.
unsigned controller_status(std::uint16_t port, const std::string& secret) {
  try {
    asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.expires_after(2s);
    stream.connect({asio::ip::make_address("127.0.0.1"), port});
    http::request<http::empty_body> request(http::verb::get, "/configs", 11);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::authorization, "Bearer " + secret);
    http::write(stream, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return response.result_int();
  } catch (const std::exception&) {
    return 0;
  }
}

TEST(StandinCore, AKilledCoreIsBroughtBackAfterSixSeconds) {
  const char* source_dir = std::getenv("MORVANE_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  const auto entry = std::filesystem::path(source_dir) / "testing" / "standin-core" / "bin" / "core";
  ASSERT_TRUE(std::filesystem::exists(entry)) << entry;

  // The core program is a launcher in the test's own folder that hands over to the stand-in.
  support::TempDir home;
  const auto program = home.path() / "core";
  support::write_file(program, "#!/bin/sh\nexec node \"" + entry.string() + "\" \"$@\"\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  const auto controller = free_port();
  const std::string secret = "e2eSecretOnlyForThisTest";
  support::write_file(home.path() / "config.yaml", "mixed-port: " + std::to_string(free_port()) +
                                                       "\nmode: rule\nexternal-controller: 127.0.0.1:" +
                                                       std::to_string(controller) + "\nsecret: " + secret +
                                                       "\nrules:\n- MATCH,DIRECT\n");
  const auto pid_file = home.path() / "clash.pid";
  // Declared before the manager, so that they outlive it: a core that ends after a failed check
  // must not be heard by a listener whose state is gone.
  std::mutex mutex;
  std::vector<std::pair<bool, std::chrono::steady_clock::time_point>> heard;
  auto manager = CoreManager::create(
      {[&]() -> std::expected<platform::Command, std::string> {
         return platform::Command{program, {"-d", home.path().string(), "-f", (home.path() / "config.yaml").string()}};
       },
       pid_file});
  manager->add_listener([&](bool started) {
    const std::lock_guard lock(mutex);
    heard.emplace_back(started, std::chrono::steady_clock::now());
  });
  const auto heard_count = [&] {
    const std::lock_guard lock(mutex);
    return heard.size();
  };

  ASSERT_TRUE(manager->start().has_value());
  ASSERT_TRUE(eventually([&] { return controller_status(controller, secret) == 200; }));
  const auto pid = std::stoi(support::read_file(pid_file));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);

  ASSERT_TRUE(eventually([&] { return heard_count() == 3; }));
  {
    const std::lock_guard lock(mutex);
    EXPECT_EQ(heard[0].first, true);
    EXPECT_EQ(heard[1].first, false);
    EXPECT_EQ(heard[2].first, true);
    const auto gap = heard[2].second - heard[1].second;
    EXPECT_GE(gap, 5900ms);
    EXPECT_LT(gap, 7500ms);
  }
  EXPECT_TRUE(eventually([&] { return controller_status(controller, secret) == 200; }));
  EXPECT_NE(support::read_file(pid_file), std::to_string(pid));
  manager->stop();
  EXPECT_FALSE(std::filesystem::exists(pid_file));
}

}  // namespace
}  // namespace app::clash

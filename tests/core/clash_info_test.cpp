/*
 * Checks how a core's port, controller address and secret are put together. The first test feeds
 * scripted random words to a port set and to the secret, so each value can be worked out by hand
 * and the order of the draws becomes visible. The second uses the process-wide infos, first from
 * eight threads at once, and compares them with the ports the port module reports.
 */
#include "core/clash_info.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <set>
#include <vector>

#include "enhance/port.h"
#include "support/scripted_words.h"
#include "utils/crypto.h"

namespace app::core {
namespace {

using support::scripted_words;

// Probes for which every port is free and the system hands out nothing.
class AllFree final : public enhance::port::PortProbes {
 public:
  // Echoing the port reports a successful bind, so the first candidate drawn is accepted and no
  // scripted word is spent on a second try.
  std::expected<std::uint16_t, enhance::port::ProbeFailure> bind_tcp(enhance::port::IpFamily,
                                                                     std::uint16_t port) override {
    return port;
  }
  std::expected<std::uint16_t, enhance::port::ProbeFailure> bind_udp(enhance::port::IpFamily,
                                                                     std::uint16_t port) override {
    return port;
  }
};

TEST(ClashInfo, ProxyPortIsChosenFirstThenTheControllerPort) {
  // Port draws: the word 10000 + k gives 15000 + k.
  enhance::port::PortSet ports(std::make_shared<AllFree>(),
                               scripted_words({10000 + 100, 10000 + 200, 10000 + 300, 10000 + 400}));
  // Dividing 62 * 1000 + 1 by 62 leaves 1, and each such word comes out as "B" in the secret.
  const std::uint64_t base = 62 * 1000;
  std::vector<std::uint64_t> secret_words(32, base + 1);  // all "B"
  const auto main = make_clash_info(ports, CoreKind::main, scripted_words(secret_words));
  ASSERT_TRUE(main) << main.error();
  EXPECT_EQ(main->port, 15100);
  EXPECT_EQ(main->server, "127.0.0.1:15200");
  EXPECT_EQ(main->secret, std::string(32, 'B'));

  // Goes on with the same port set, so it takes the third and fourth words: 300 gives the proxy
  // port 15300 and 400 the controller port 15400. The secret is not compared here, so real random
  // words will do.
  const auto extra = make_clash_info(ports, CoreKind::extra, utils::crypto::thread_rng());
  ASSERT_TRUE(extra) << extra.error();
  EXPECT_EQ(extra->port, 15300);
  EXPECT_EQ(extra->server, "127.0.0.1:15400");
  EXPECT_EQ(ports.get_proxy_port(), 15100) << "the set keeps what the info used";
}

TEST(ClashInfo, GlobalInfoIsCreatedOnceForConcurrentFirstUsers) {
  std::vector<std::future<std::expected<ClashInfo, std::string>>> users;
  // The async policy puts each call on a thread of its own; by default a call could be deferred
  // until get() and the first uses would not overlap.
  for (int i = 0; i < 8; ++i) users.push_back(std::async(std::launch::async, [] { return clash_info(); }));
  std::set<std::string> secrets, servers;
  std::set<std::uint16_t> ports;
  for (auto& user : users) {
    const auto info = user.get();
    ASSERT_TRUE(info) << info.error();
    secrets.insert(info->secret);
    servers.insert(info->server);
    ports.insert(info->port);
  }
  // One distinct value from eight callers means that they all received the same info.
  EXPECT_EQ(secrets.size(), 1U);
  EXPECT_EQ(servers.size(), 1U);
  EXPECT_EQ(ports.size(), 1U);

  const auto main = clash_info();
  const auto extra = clash_extra_info();
  ASSERT_TRUE(main && extra);
  EXPECT_EQ(main->server, "127.0.0.1:" + std::to_string(*enhance::port::get_controller_port()));
  EXPECT_EQ(main->port, *enhance::port::get_proxy_port());
  EXPECT_EQ(extra->server, "127.0.0.1:" + std::to_string(*enhance::port::get_extra_controller_port()));
  EXPECT_EQ(extra->port, *enhance::port::get_extra_proxy_port());
  EXPECT_NE(main->server, extra->server);
  EXPECT_NE(main->secret, extra->secret);
  for (const auto* info : {&*main, &*extra}) {
    EXPECT_EQ(info->secret.size(), 32U);
    EXPECT_EQ(info->secret.find_first_not_of(utils::crypto::random_alphabet), std::string::npos);
  }
  // Asking again gives the same secret, so the extra core's info is kept as well.
  EXPECT_EQ(clash_extra_info()->secret, extra->secret);
}

}  // namespace
}  // namespace app::core

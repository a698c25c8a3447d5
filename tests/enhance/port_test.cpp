/*
 * Checks how free ports are drawn, probed and remembered. pick_unused_port tries random candidates
 * first and then ports handed out by the system; scripted probes and scripted random words make
 * both phases repeatable. PortSet builds on this: a slot is filled at its first request, its port
 * is excluded from the picks for other slots, and later requests return it without a probe. The
 * last two tests use real sockets, so their port numbers vary from run to run and are compared
 * with each other instead of with literals.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "enhance/port.h"

namespace app::enhance::port {
namespace {

enum class Proto { tcp, udp };

// Probes run on a scripted host: which ports are taken per protocol and
// family, whether it has IPv6, and which ports the system hands out for port 0.
class ScriptedProbes final : public PortProbes {
 public:
  // An entry blocks one protocol and family, so a port can be taken for UDP on IPv6 and still be
  // free for the other three combinations.
  std::set<std::tuple<Proto, IpFamily, std::uint16_t>> taken;
  bool no_v6 = false;
  bool refuse_all = false;
  // A probe for port 0 pops the front entry without looking it up in taken. A system port can thus
  // be handed out for TCP and then fail its UDP probe.
  std::deque<std::uint16_t> assigned_v6, assigned_v4;
  // Counts failed probes too, since it is raised before the answer is chosen.
  int calls = 0;
  // When set, a probe waits until release() before answering.
  bool block = false;

  std::expected<std::uint16_t, ProbeFailure> bind_tcp(IpFamily family, std::uint16_t port) override {
    return bind(Proto::tcp, family, port);
  }
  std::expected<std::uint16_t, ProbeFailure> bind_udp(IpFamily family, std::uint16_t port) override {
    return bind(Proto::udp, family, port);
  }
  // Returns once a probe is held inside bind, which means its caller is in the middle of a pick.
  // If no probe arrives while block is set, this waits for ever.
  void wait_until_blocked() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return blocked_; });
  }
  // Clears block under the mutex, so a probe cannot miss the change between checking its condition
  // and going to sleep.
  void release() {
    std::lock_guard lock(mutex_);
    block = false;
    changed_.notify_all();
  }

 private:
  std::expected<std::uint16_t, ProbeFailure> bind(Proto proto, IpFamily family, std::uint16_t port) {
    {
      // The mutex covers the count and both flags. One condition variable serves two waiters: the
      // notify wakes the test in wait_until_blocked, and the probe then sleeps until release. Each
      // rechecks its own condition after waking.
      std::unique_lock lock(mutex_);
      ++calls;
      blocked_ = block;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !block; });
    }
    // Checked before taken, because the picker treats the two failures differently: a missing
    // family is passed over, while an unavailable port rules the candidate out.
    if (family == IpFamily::v6 && no_v6) return std::unexpected(ProbeFailure::family_unsupported);
    if (refuse_all || taken.contains({proto, family, port})) return std::unexpected(ProbeFailure::unavailable);
    if (port != 0) return port;
    auto& queue = family == IpFamily::v6 ? assigned_v6 : assigned_v4;
    if (queue.empty()) return std::unexpected(ProbeFailure::unavailable);
    const std::uint16_t assigned = queue.front();
    queue.pop_front();
    return assigned;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool blocked_ = false;
};

// A word that the candidate draw turns into the given port (words below
// 2^64 mod 10000 = 1616 would be drawn again).
std::uint64_t word_for(std::uint16_t port) { return port - first_candidate + 10000U; }

// The queue is shared, so copies of the returned function go on drawing from one sequence. Once it
// is empty, 24999 is drawn again and again. As an example, the lowest candidate 15000 becomes word
// 10000, and 10000 mod 10000 = 0 leads back to it.
utils::crypto::RandomWords scripted_words(std::vector<std::uint16_t> ports) {
  auto queue = std::make_shared<std::deque<std::uint64_t>>();
  for (auto port : ports) queue->push_back(word_for(port));
  return [queue] {
    if (queue->empty()) return word_for(24999);
    const auto word = queue->front();
    queue->pop_front();
    return word;
  };
}

using Taken = std::set<std::tuple<Proto, IpFamily, std::uint16_t>>;

TEST(PickUnusedPort, CandidateAndSystemRules) {
  struct Case {
    const char* name;
    Taken taken;
    bool no_v6;
    std::vector<std::uint16_t> draws;
    std::vector<std::uint16_t> excluded;
    std::deque<std::uint16_t> assigned_v6, assigned_v4;
    std::optional<std::uint16_t> picked;
  };
  // Ten ports, as many as there are random attempts, so drawing them all ends the random phase and
  // leads on to the system's ports.
  const std::vector<std::uint16_t> ten_taken{15001, 15002, 15003, 15004, 15005, 15006, 15007, 15008, 15009, 15010};
  Taken all_ten;
  // Being taken for TCP on IPv4 alone is enough to rule a candidate out.
  for (auto port : ten_taken) all_ten.insert({Proto::tcp, IpFamily::v4, port});
  // Takes the base by value, so all_ten stays unchanged for the other cases.
  auto with = [](Taken base, std::initializer_list<std::tuple<Proto, IpFamily, std::uint16_t>> more) {
    base.insert(more);
    return base;
  };
  // Eleven draws: the excluded 20000, nine taken ports, then 21000. If the excluded draw counted,
  // the ten attempts would be spent before 21000 was reached.
  std::vector<std::uint16_t> excluded_then_nine = {20000};
  excluded_then_nine.insert(excluded_then_nine.end(), ten_taken.begin(), ten_taken.begin() + 9);
  excluded_then_nine.push_back(21000);

  for (const auto& c : std::vector<Case>{
           {"first candidate free", {}, false, {15000}, {12345}, {}, {}, 15000},
           {"the lowest and highest candidates", {}, false, {24999}, {12345}, {}, {}, 24999},
           {"taken on IPv6 only", {{Proto::tcp, IpFamily::v6, 16000}}, false, {16000, 16001}, {12345}, {}, {}, 16001},
           {"taken on IPv4 only", {{Proto::tcp, IpFamily::v4, 16000}}, false, {16000, 16001}, {12345}, {}, {}, 16001},
           {"taken for UDP on IPv6", {{Proto::udp, IpFamily::v6, 16000}}, false, {16000, 16001}, {12345}, {}, {}, 16001},
           {"taken for UDP on IPv4", {{Proto::udp, IpFamily::v4, 16000}}, false, {16000, 16001}, {12345}, {}, {}, 16001},
           {"an excluded draw does not use up an attempt", all_ten, false, excluded_then_nine, {12345, 20000}, {},
            {}, 21000},
           {"all candidates taken: the system's port", all_ten, false, ten_taken, {12345}, {40001}, {}, 40001},
           {"system port excluded: the next one", all_ten, false, ten_taken, {12345, 40001}, {40001, 40002}, {},
            40002},
           {"system port taken for UDP: the next one", with(all_ten, {{Proto::udp, IpFamily::v4, 40001}}), false,
            ten_taken, {12345}, {40001, 40002}, {}, 40002},
           {"no IPv6 port from the system: IPv4 asked", all_ten, false, ten_taken, {12345}, {}, {40003}, 40003},
           {"no IPv6 on the host: candidates probed on IPv4", {}, true, {17000}, {12345}, {}, {}, 17000},
           {"no IPv6 on the host: system port from IPv4", all_ten, true, ten_taken, {12345}, {}, {40004}, 40004},
           {"nothing free at all", all_ten, false, ten_taken, {12345}, {}, {}, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    // New probes for each case, as picking empties the queues of assigned ports.
    ScriptedProbes probes;
    probes.taken = c.taken;
    probes.no_v6 = c.no_v6;
    probes.assigned_v6 = c.assigned_v6;
    probes.assigned_v4 = c.assigned_v4;
    EXPECT_EQ(pick_unused_port(c.excluded, probes, scripted_words(c.draws)), c.picked);
  }
}

TEST(PickUnusedPort, GivesUpAfterTenAttemptsInEachPhase) {
  ScriptedProbes probes;
  // With an empty script each draw is 24999, which is not excluded, so ten draws make ten
  // attempts.
  probes.refuse_all = true;
  EXPECT_EQ(pick_unused_port(std::vector<std::uint16_t>{12345}, probes, scripted_words({})), std::nullopt);
  // Each random attempt stops at its first failed probe; each system attempt
  // asks IPv6 and then IPv4.
  EXPECT_EQ(probes.calls, 10 + 20);
}

TEST(PortSet, SlotsAreChosenOnceAndExcludeEachOther) {
  auto probes = std::make_shared<ScriptedProbes>();
  // Later slots draw ports already chosen; those draws are made again.
  PortSet set(probes, scripted_words({15000, 15000, 15000, 15001, 15001, 15002, 15000, 15003}));
  // The first slot takes 15000. The second draws 15000 twice more before 15001, the third draws
  // 15001 again before 15002, and the fourth draws 15000 again before 15003, which uses up all
  // eight words.
  EXPECT_EQ(set.get_proxy_port(), 15000);
  EXPECT_EQ(set.get_controller_port(), 15001);
  EXPECT_EQ(set.get_extra_proxy_port(), 15002);
  EXPECT_EQ(set.get_extra_controller_port(), 15003);
  const int calls = probes->calls;
  EXPECT_EQ(set.get_proxy_port(), 15000);
  EXPECT_EQ(set.get_extra_controller_port(), 15003);
  EXPECT_EQ(probes->calls, calls) << "a chosen port is not probed again";
}

TEST(PortSet, NoBindableSocketGivesTheFixedFallbacks) {
  auto probes = std::make_shared<ScriptedProbes>();
  probes->refuse_all = true;
  PortSet set(probes, scripted_words({}));
  // The last slot is asked first, which shows that a fallback belongs to its slot and does not
  // depend on the order of requests.
  EXPECT_EQ(set.get_extra_controller_port(), 9091);
  EXPECT_EQ(set.get_proxy_port(), 7890);
  EXPECT_EQ(set.get_controller_port(), 9090);
  EXPECT_EQ(set.get_extra_proxy_port(), 7891);
}

TEST(PortSet, ABusyLockFailsThatRequestAndChangesNothing) {
  auto probes = std::make_shared<ScriptedProbes>();
  // Set before the other thread starts, so no lock is needed here. The first request then stops in
  // its first probe while it holds the set's lock.
  probes->block = true;
  PortSet set(probes, scripted_words({15100, 15200}));
  auto first = std::async(std::launch::async, [&] { return set.get_proxy_port(); });
  probes->wait_until_blocked();
  const auto busy = set.get_controller_port();
  // Has to come before the assertion: a failed ASSERT leaves the test, and the future's destructor
  // would then wait for a thread whose probe is never released.
  probes->release();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "the port set is busy: lock not obtained within 1000 ms");
  EXPECT_EQ(first.get(), 15100);
  EXPECT_EQ(set.get_controller_port(), 15200) << "the failed request left the slot empty";
}

TEST(PortSet, RealSocketsGiveFourDistinctFreePorts) {
  // This set is shared by the whole process, so its slots stay filled for later tests in the same
  // run.
  PortSet& set = PortSet::global();
  std::vector<std::future<std::expected<std::uint16_t, std::string>>> firsts;
  for (int i = 0; i < 2; ++i) firsts.push_back(std::async(std::launch::async, [&] { return set.get_proxy_port(); }));
  const auto proxy = firsts[0].get();
  ASSERT_TRUE(proxy) << proxy.error();
  EXPECT_EQ(firsts[1].get(), proxy) << "two first requests at once see one port";
  std::set<std::uint16_t> ports{*proxy, *get_controller_port(), *get_extra_proxy_port(), *get_extra_controller_port()};
  EXPECT_EQ(ports.size(), 4U);
  EXPECT_FALSE(ports.contains(singleton_port));
  EXPECT_EQ(get_controller_port(), get_controller_port());
}

TEST(SocketProbes, APortInUseIsNotFree) {
  auto probes = make_socket_probes();
  // A listener on the IPv4 any-address holds a system-assigned port.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // Address and port stay zero from the initialiser, which makes bind choose a free port on all
  // IPv4 addresses.
  address.sin_family = AF_INET;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  // The socket address holds the port in network byte order, while the probes take it in host
  // order.
  const std::uint16_t tcp_port = ntohs(address.sin_port);

  // UDP ports are counted apart from TCP ports, so a second socket is needed; it occupies its port
  // without a listen.
  const int datagram = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in udp_address{};
  udp_address.sin_family = AF_INET;
  ASSERT_EQ(::bind(datagram, reinterpret_cast<sockaddr*>(&udp_address), sizeof udp_address), 0);
  // getsockname writes to the length, so it is set again before the second call.
  length = sizeof udp_address;
  ::getsockname(datagram, reinterpret_cast<sockaddr*>(&udp_address), &length);
  const std::uint16_t udp_port = ntohs(udp_address.sin_port);

  EXPECT_EQ(probe_tcp_port(*probes, IpFamily::v4, tcp_port), std::nullopt);
  EXPECT_FALSE(probe_udp_port(*probes, udp_port));
  const auto assigned = probe_tcp_port(*probes, IpFamily::v4, 0);
  ASSERT_TRUE(assigned);
  EXPECT_NE(*assigned, 0);
  // The probe held nothing: the port it was given can be bound again.
  EXPECT_EQ(probe_tcp_port(*probes, IpFamily::v4, *assigned), assigned);
  ::close(listener);
  ::close(datagram);
}

}  // namespace
}  // namespace app::enhance::port

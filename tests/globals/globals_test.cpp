/*
 * Tests the random draws, the ports and secrets built from them, and the one-time store of the
 * application handle. Scripted words replace the random source where an exact result is expected,
 * so each expected string or port can be worked out by hand from the words. The real generator is
 * used where only spread, length or difference matters. The last ClashInfo test and the Handle
 * tests work on state shared by the whole process, so their results depend on what ran earlier in
 * it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "core/clash_info.h"
#include "core/handle.h"
#include "support/recording_app_handle.h"
#include "utils/crypto.h"

namespace app::core {
namespace {

using utils::crypto::RandomWords;

// Hands out the given words in order, then the same fixed word for ever, so a test that lists too
// few words gets a wrong result instead of reading an empty queue. The queue sits behind a
// shared_ptr because copies of the returned function must go on from the same place; a queue held
// by value would start again in each copy.
RandomWords scripted(std::vector<std::uint64_t> words) {
  auto queue = std::make_shared<std::deque<std::uint64_t>>(words.begin(), words.end());
  return [queue] {
    const auto word = queue->empty() ? std::uint64_t{0x1234567890} : queue->front();
    if (!queue->empty()) queue->pop_front();
    return word;
  };
}

TEST(UniformBelow, WordsThatWouldFavourLowValuesAreDrawnAgain) {
  // 2^64 mod 62 = 16, 2^64 mod 10000 = 1616 and 2^64 mod (2^63 + 1) = 2^63 - 1:
  // words below those are refused.
  struct Case {
    std::uint64_t bound;
    std::vector<std::uint64_t> words;
    std::uint64_t result;
  };
  // In the first row 15 and 0 are refused and 16 is taken, and 16 mod 62 is 16. Bound 1 refuses
  // nothing, so even the word 0 counts. In the last row 5 and 2^63 - 2 are both below 2^63 - 1,
  // and 2^63 + 7 leaves 6. A result other than the listed one means a word was taken too early or
  // skipped.
  for (const auto& c : std::vector<Case>{
           {62, {15, 0, 16}, 16},
           {62, {17}, 17},
           {62, {UINT64_MAX}, UINT64_MAX % 62},
           {10000, {1615, 1616}, 1616},
           {10000, {1617 + 10000}, 1617},
           {1, {0}, 0},
           {(std::uint64_t{1} << 63) + 1, {5, (std::uint64_t{1} << 63) - 2, (std::uint64_t{1} << 63) + 7}, 6},
       }) {
    SCOPED_TRACE(c.bound);
    EXPECT_EQ(utils::crypto::uniform_below(scripted(c.words), c.bound), c.result);
  }
}

TEST(RandomString, MapsDrawsOntoTheAlphabetInOrder) {
  // Word 62 * k + i (above the refused 16) picks the i-th character.
  const std::uint64_t base = 62 * 1000;
  EXPECT_EQ(utils::crypto::random_string(6, scripted({base + 0, base + 25, base + 26, base + 51, base + 52, base + 61})),
            "AZaz09");
  // 61 gives 9, 5 is below 16 and refused, and 78 leaves 16, which is Q.
  EXPECT_EQ(utils::crypto::random_string(2, scripted({base + 61, 5, 78})), "9Q") << "the word 5 is drawn again";
  EXPECT_EQ(utils::crypto::random_string(0, scripted({})), "");
}

TEST(RandomString, SecureDrawsCoverTheAlphabetEvenly) {
  const auto rng = utils::crypto::thread_rng();
  std::array<int, 62> counts{};
  constexpr int draws = 62 * 2000;
  const std::string text = utils::crypto::random_string(draws, rng);
  for (char c : text) {
    const auto at = utils::crypto::random_alphabet.find(c);
    // Must stop the test here: npos used as an index would write outside counts.
    ASSERT_NE(at, std::string_view::npos) << c;
    ++counts[at];
  }
  // Each count is binomial with mean 2000 and deviation about 44; a band of
  // 2000 +- 300 fails by chance far less than once in 10^9 runs.
  for (std::size_t i = 0; i < counts.size(); ++i)
    EXPECT_NEAR(counts[i], 2000, 300) << utils::crypto::random_alphabet[i];
  // Threads draw independently.
  std::string other = std::async(std::launch::async, [] {
                        // thread_rng() is called inside the lambda so that the generator is
                        // obtained on the new thread, not on this one.
                        return utils::crypto::random_string(32, utils::crypto::thread_rng());
                      }).get();
  EXPECT_NE(utils::crypto::random_string(32, rng), other);
}

// Probes for which every port is free and the system hands out nothing.
class AllFree final : public enhance::port::PortProbes {
 public:
  // Granting just the port asked for lets every candidate pass, so the chosen ports follow from
  // the scripted words alone and not from what is in use on the machine.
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
  enhance::port::PortSet ports(std::make_shared<AllFree>(), scripted({10000 + 100, 10000 + 200, 10000 + 300,
                                                                      10000 + 400}));
  const std::uint64_t base = 62 * 1000;
  // One word for each of the 32 characters, from a script of their own, so drawing the secret
  // cannot shift the port draws.
  std::vector<std::uint64_t> secret_words(32, base + 1);  // all "B"
  const auto main = make_clash_info(ports, CoreKind::main, scripted(secret_words));
  ASSERT_TRUE(main) << main.error();
  EXPECT_EQ(main->port, 15100);
  EXPECT_EQ(main->server, "127.0.0.1:15200");
  EXPECT_EQ(main->secret, std::string(32, 'B'));

  const auto extra = make_clash_info(ports, CoreKind::extra, utils::crypto::thread_rng());
  ASSERT_TRUE(extra) << extra.error();
  EXPECT_EQ(extra->port, 15300);
  EXPECT_EQ(extra->server, "127.0.0.1:15400");
  // The script is used up by now, so a fresh draw would take the fallback word, which leaves 3520
  // modulo 10000, and not give 15100.
  EXPECT_EQ(ports.get_proxy_port(), 15100) << "the set keeps what the info used";
}

// Eight threads ask at once, and each set must end with one element: a second creation would show
// up as a second secret. The later calls in this test must then find the same values, and the main
// and extra infos must differ in server and secret.
TEST(ClashInfo, GlobalInfoIsCreatedOnceForConcurrentFirstUsers) {
  std::vector<std::future<std::expected<ClashInfo, std::string>>> users;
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
  // A second call must return the stored info; a new one would carry a newly drawn secret.
  EXPECT_EQ(clash_extra_info()->secret, extra->secret);
}

// Needs a process in which nothing has stored a handle yet. The null store is refused and leaves
// the slot empty, as the successful store after it shows; the refused second store leaves the
// first handle in place.
TEST(Handle, StoredOnceAndASecondStoreIsRefused) {
  EXPECT_FALSE(Handle::is_stored());
  EXPECT_EQ(Handle::store(nullptr).error(), "no application handle to store");
  auto first = std::make_shared<testing::RecordingAppHandle>();
  ASSERT_TRUE(Handle::store(first));
  auto second = std::make_shared<testing::RecordingAppHandle>();
  const auto refused = Handle::store(second);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the application handle is already stored");
  EXPECT_EQ(Handle::global().app_handle, first);
}

// GoogleTest runs suites whose names end in DeathTest before the others, so this runs while the
// handle is still missing even though it stands after the test that stores one. Under another
// suite name the handle would already be there and nothing would die. The death happens in a child
// process.
TEST(HandleDeathTest, ReadingBeforeTheStoreEndsTheProcess) {
  EXPECT_DEATH(Handle::global(), "use before creation of the application handle");
}

}  // namespace
}  // namespace app::core

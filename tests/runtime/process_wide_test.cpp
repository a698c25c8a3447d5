/*
 * Checks a process-wide holder that is filled at most once: by an explicit install, by a maker
 * function given at construction, or by a maker passed to get_or_try. Each test has its own static
 * holder, so what one test stores is not seen by the others. Once an object is in, later installs
 * are refused and reads reach that same object.
 */
#include "runtime/process_wide.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

namespace app::runtime {
namespace {

struct Counted {
  explicit Counted(int v) : value(v) {}
  int value;
};

std::atomic<int> makes{0};
std::shared_ptr<Counted> make_counted() {
  ++makes;
  return std::make_shared<Counted>(7);
}

TEST(ProcessWide, TheFirstInstallStaysAndLaterOnesAreRefused) {
  constinit static ProcessWide<Counted> holder{"the counted thing"};
  EXPECT_FALSE(holder.installed());
  // A null pointer is refused and leaves the holder empty, so the install below still counts as
  // the first.
  EXPECT_FALSE(holder.install(nullptr));
  auto first = std::make_shared<Counted>(1);
  EXPECT_TRUE(holder.install(first));
  EXPECT_FALSE(holder.install(std::make_shared<Counted>(2)));
  EXPECT_TRUE(holder.installed());
  EXPECT_EQ(&holder.get(), first.get());
}

TEST(ProcessWide, ConcurrentFirstUsersShareOneMaking) {
  // Static storage lets the captureless lambda below name the holder. Eight async users and this
  // thread then compete for the first use.
  constinit static ProcessWide<Counted> holder{"the counted thing", make_counted};
  std::vector<std::future<Counted*>> users;
  for (int i = 0; i < 8; ++i) users.push_back(std::async(std::launch::async, [] { return &holder.get(); }));
  Counted* seen = holder.shared().get();
  for (auto& user : users) EXPECT_EQ(user.get(), seen);
  EXPECT_EQ(makes.load(), 1);
  EXPECT_FALSE(holder.install(std::make_shared<Counted>(3))) << "a made object is not replaced";
}

TEST(ProcessWide, AFailedMakingStoresNothingAndIsTriedAgain) {
  constinit static ProcessWide<const std::string> holder{"the text"};
  int attempts = 0;
  auto make = [&]() -> std::expected<std::shared_ptr<const std::string>, std::string> {
    if (++attempts == 1) return std::unexpected(std::string("busy"));
    return std::make_shared<const std::string>("made");
  };
  EXPECT_EQ(holder.get_or_try(make).error(), "busy");
  EXPECT_FALSE(holder.installed());
  // The second attempt makes the text and the third call finds it stored, so attempts stays at 2.
  EXPECT_EQ(**holder.get_or_try(make), "made");
  EXPECT_EQ(**holder.get_or_try(make), "made");
  EXPECT_EQ(attempts, 2);
}

// EXPECT_DEATH runs the use in a child process and matches its error output, so the test process
// itself survives.
TEST(ProcessWideDeathTest, AUseBeforeCreationEndsTheProcessWithAText) {
  constinit static ProcessWide<Counted> holder{"the missing thing"};
  EXPECT_DEATH(holder.get(), "internal error: use before creation of the missing thing");
}

}  // namespace
}  // namespace app::runtime

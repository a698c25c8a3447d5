#include "shell/common/call_gate.h"

#include <gtest/gtest.h>

#include <string>

namespace app::shell {
namespace {

TEST(CallGate, HoldsCallsInOrderUntilOpenThenRunsThemAtOnce) {
  CallGate gate;
  std::string ran;
  gate.run([&] { ran += "a"; });
  gate.run([&] {
    ran += "b";
    // A call made while the held ones run goes after them, not in between.
    gate.run([&] { ran += "d"; });
  });
  gate.run([&] { ran += "c"; });
  EXPECT_EQ(ran, "");
  EXPECT_FALSE(gate.is_open());

  gate.open();
  EXPECT_TRUE(gate.is_open());
  gate.run([&] { ran += "e"; });
  EXPECT_EQ(ran, "abcde");
}

}  // namespace
}  // namespace app::shell

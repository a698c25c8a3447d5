/*
 * Pins the exact text of an upload progress report, with no spaces and null for an unknown total.
 */
#include "core/log/progress.h"

#include <gtest/gtest.h>

#include <optional>

namespace app::core::log {
namespace {

TEST(UploadProgress, ReportIsCompactWithANullTotalWhenUnknown) {
  EXPECT_EQ(progress_json(0, std::nullopt), R"({"loaded":0,"total":null})");
  EXPECT_EQ(progress_json(4096, 10'000), R"({"loaded":4096,"total":10000})");
}

}  // namespace
}  // namespace app::core::log

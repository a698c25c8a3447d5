/*
 * Checks that a mode name is accepted only in its exact lower-case spelling and that an accepted
 * mode turns back into the same text.
 */
#include "records/clash_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::records {
namespace {

TEST(ClashModeText, ExactLowerCaseNamesOnly) {
  struct ModeCase {
    std::string text;
    std::string expected;
  };
  // Nothing is trimmed or folded: " rule" fails, and the error repeats the input unchanged, hence
  // the two spaces after the colon there.
  for (const auto& c : std::vector<ModeCase>{{"rule", "rule"},
                                             {"global", "global"},
                                             {"direct", "direct"},
                                             {"Rule", "unknown mode: Rule"},
                                             {"Global", "unknown mode: Global"},
                                             {" rule", "unknown mode:  rule"},
                                             {"", "unknown mode: "}}) {
    SCOPED_TRACE(c.text);
    const auto mode = clash_mode_from_text(c.text);
    EXPECT_EQ(mode ? std::string(clash_mode_text(*mode)) : mode.error(), c.expected);
  }
}

}  // namespace
}  // namespace app::records

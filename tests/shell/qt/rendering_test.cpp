// The notices a client drawing in software on purpose keeps to itself: only
// the two about the OpenGL context it left out, whole.
#include "shell/qt/rendering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::shell {
namespace {

TEST(SoftwareRendering, OnlyTheMissingContextNoticesAreKeptQuiet) {
  struct Case {
    std::string message;
    bool quiet;
  };
  for (const auto& c : std::vector<Case>{
           {"QXcbIntegration: Cannot create platform OpenGL context, neither GLX nor EGL are enabled", true},
           {"No suitable graphics backend found\n", true},
           {"No suitable graphics backend found", true},
           {"QXcbIntegration: Cannot create platform OpenGL context", false},
           {"Backend found", false},
           {"js: Uncaught TypeError: x is undefined", false},
           {"", false},
       }) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(is_software_drawing_notice(c.message), c.quiet);
  }
}

}  // namespace
}  // namespace app::shell

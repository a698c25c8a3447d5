/*
 * Fills an empty folder step by step and checks that has_usable_render_node says yes only once a
 * render node in it can be opened.
 */
#include "platform/render_nodes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace app::platform {
namespace {

TEST(RenderNodes, OnlyARenderNodeThatOpensCounts) {
  support::TempDir dir;
  EXPECT_FALSE(has_usable_render_node(dir.path() / "absent"));
  EXPECT_FALSE(has_usable_render_node(dir.path()));
  std::ofstream(dir.path() / "card0") << "";
  EXPECT_FALSE(has_usable_render_node(dir.path()));
  std::filesystem::create_directory(dir.path() / "renderD129");  // a directory does not open for writing
  EXPECT_FALSE(has_usable_render_node(dir.path()));
  // The unusable renderD129 is still there: one node that opens is enough.
  std::ofstream(dir.path() / "renderD128") << "";
  EXPECT_TRUE(has_usable_render_node(dir.path()));
}

}  // namespace
}  // namespace app::platform

/*
 * Checks how a graphics renderer's name is sorted into software or hardware drawing.
 */
#include "shell/common/gpu_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::shell {
namespace {

TEST(GpuRenderer, RenderersThatDrawOnTheCpuAreSoftware) {
  struct Case {
    std::string renderer;
    bool software;
  };
  // The name LLVM alone decides nothing: llvmpipe is software, yet the AMD driver's name also
  // contains LLVM 15.0.6 and is hardware. The same holds for Mesa. An empty name counts as
  // software.
  for (const auto& c : std::vector<Case>{
           {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
           {"softpipe", true},
           {"Mesa DRI swrast", true},
           {"Google SwiftShader", true},
           {"Microsoft Basic Render Driver / Software Rasterizer", true},
           {"", true},
           {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
           {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
           {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
       }) {
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(is_software_renderer(c.renderer), c.software);
  }
}

}  // namespace
}  // namespace app::shell

/*
 * Supplies the FrameShadow whose extend_frame ignores both window and margins and reports success,
 * so callers need no special case.
 */
#include "platform/frame_shadow.h"

namespace app::platform {
namespace {

class DesktopDrawnShadow final : public FrameShadow {
 public:
  std::expected<void, std::string> extend_frame(std::uintptr_t, FrameMargins) override { return {}; }
};

}  // namespace

std::unique_ptr<FrameShadow> make_frame_shadow() { return std::make_unique<DesktopDrawnShadow>(); }

}  // namespace app::platform

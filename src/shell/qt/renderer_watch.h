#pragma once
// Keeps the window's page alive when its renderer process ends: the page is
// counted as replaced (what it waited for fails or goes nowhere), it loads
// again, and the user is told once the renderer keeps ending (see
// RendererRestarts).
#include <memory>

#include "shell/common/page_generation.h"

class QWebEnginePage;

namespace app::shell {

// Main thread, once the page exists; the page outlives nothing it connects.
void watch_renderer(QWebEnginePage* page, std::shared_ptr<PageGeneration> pages);

}  // namespace app::shell

#pragma once
// Keeps the window's page alive when its renderer process ends: the calls
// that waited on the page fail, the page loads again, and the user is told
// once the renderer keeps ending (see RendererRestarts).
class QWebEnginePage;

namespace app::shell {

// Main thread, once the page exists; the page outlives nothing it connects.
void watch_renderer(QWebEnginePage* page);

}  // namespace app::shell

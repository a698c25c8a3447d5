#pragma once
#include <QWebEngineScript>

namespace app::shell {

// The script that gives the page its API: run at document creation, in the
// page's own world, in the main frame only.
QWebEngineScript page_api_script();

}  // namespace app::shell

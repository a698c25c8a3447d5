#pragma once
// The page's services and plugins: fills the page's command table once the
// window and the event channel exist.
#include <memory>

#include "shell/common/page_service.h"

namespace app::shell {

class MainWindow;
class PageEvents;

struct PageServiceContext {
  std::shared_ptr<PageEvents> events;
  MainWindow* window = nullptr;  // lives as long as the shell
};

void register_page_services(CommandTable& table, const PageServiceContext& context);

}  // namespace app::shell

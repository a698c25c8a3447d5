#pragma once
// Every child that is alive, so that the exit path can end them all. Entries
// are weak: a child leaves when it has been reaped or its handle is gone.
#include <memory>
#include <vector>

namespace app::platform {
class Child;
}

namespace app::platform::child_registry {

void add(const std::shared_ptr<Child>& child);
void remove(const Child* child);
std::vector<std::shared_ptr<Child>> snapshot();

}  // namespace app::platform::child_registry

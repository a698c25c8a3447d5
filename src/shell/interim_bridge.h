#pragma once
// Stands in for the bridge's dispatcher until the native methods are wired:
// it reads both wrappers as the bridge does and answers every call of a native
// method with the error "Method not found".
#include <functional>

#include "shell/common/page_commands.h"

namespace app::shell {

using EmitFunction = std::function<std::expected<void, std::string>(std::string_view event, std::string_view payload)>;

class InterimBridge : public CommandBridge {
 public:
  explicit InterimBridge(EmitFunction emit) : emit_(std::move(emit)) {}
  std::expected<void, std::string> on_j2n(std::string_view wrapper) override;
  std::expected<void, std::string> on_n2j_callback(std::string_view wrapper) override;

 private:
  EmitFunction emit_;
};

}  // namespace app::shell

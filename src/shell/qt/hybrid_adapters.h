#pragma once
// The bridge seen from the shell: the page's two bridge commands go to the
// bridge's dispatcher, the bridge's events go to the page, and the native
// methods reach the exit path.
#include "core/hybrid.h"
#include "hybrid/shell_control.h"
#include "shell/common/bridge_commands.h"
#include "shell/qt/exit_path.h"
#include "shell/qt/page_events.h"

namespace app::shell {

class HybridCommands final : public CommandBridge {
 public:
  std::expected<void, std::string> on_j2n(std::string_view wrapper) override { return core::hybrid::on_j2n(wrapper); }
  std::expected<void, std::string> on_n2j_callback(std::string_view wrapper) override {
    return core::hybrid::on_n2j_callback(wrapper);
  }
};

class PageEventSink final : public core::hybrid::EventSink {
 public:
  explicit PageEventSink(std::shared_ptr<PageEvents> events) : events_(std::move(events)) {}
  std::expected<void, std::string> emit(std::string_view event, std::string_view payload) override {
    return events_->emit(event, payload);
  }
  std::expected<void, std::string> emit_answer(std::uint64_t page, std::string_view event,
                                               std::string_view payload) override {
    return events_->emit_to_page(page, event, payload);
  }

 private:
  std::shared_ptr<PageEvents> events_;
};

// The shell as the native methods reach it.
class ShellExitControl final : public hybrid::ShellControl {
 public:
  void clean_and_exit() override { shell::clean_and_exit(); }
};

}  // namespace app::shell

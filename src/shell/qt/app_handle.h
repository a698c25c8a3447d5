/*
 * Implements the core's application handle on top of the shell, so that services can hold the
 * interface alone.
 */
#pragma once
// The application handle the native services reach the shell through.
#include "core/handle.h"

namespace app::shell {

class PageEvents;

class ShellAppHandle final : public core::AppHandle {
 public:
  explicit ShellAppHandle(std::shared_ptr<PageEvents> events) : events_(std::move(events)) {}
  std::string package_version() const override;
  std::expected<void, std::string> emit_all(std::string_view event, std::string_view payload) override;
  std::expected<void, std::string> run_on_main_thread(std::function<void()> action) override;
  std::expected<void, std::string> open_url(std::string_view url) override;

 private:
  // Shared ownership keeps the event channel alive as long as this handle; emit_all uses it
  // unchecked, so it must not be null.
  std::shared_ptr<PageEvents> events_;
};

}  // namespace app::shell

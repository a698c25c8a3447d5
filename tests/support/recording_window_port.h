/*
 * Simulates a window with public fields that a test sets up and inspects directly. Operations that
 * alter the window go through change, and fallible reads go through query; both consult the
 * failures map first. Sizes and positions are held in physical pixels, and logical arguments are
 * converted with scale. There is no lock, so calls and field access must not overlap between
 * threads.
 */
#pragma once
// A main window for tests: plain state that the operations change, a record
// of every change in order, and operations that can be told to fail.
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/window/port.h"

namespace app::support {

class RecordingWindowPort final : public core::window::WindowPort {
 public:
  bool present = true;
  bool visible = false;
  bool minimized = false;
  // The monitor carries its own scale factor, separate from the scale field below; a test that
  // varies scaling may need to set both.
  std::optional<core::window::Monitor> monitor = core::window::Monitor{{0, 0}, {1920, 1080}, 1.0};
  double scale = 1.0;
  core::window::PhysicalSize inner{375, 778};
  core::window::PhysicalPosition outer{100, 100};
  std::optional<std::uintptr_t> handle = 42;
  // Operation name -> the failure it gives.
  std::map<std::string, std::string, std::less<>> failures;
  // Holds successful changes with their arguments, such as "set_size 375x778"; queries, exists and
  // native_handle leave no entry.
  std::vector<std::string> calls;

  bool exists() override { return present; }
  std::expected<void, std::string> build() override {
    return change("build", [&] {
      present = true;
      // A newly built window starts hidden, so it takes a show call to make it visible.
      visible = false;
    });
  }
  std::expected<bool, std::string> is_visible() override { return query("is_visible", visible); }
  std::expected<bool, std::string> is_minimized() override { return query("is_minimized", minimized); }
  std::expected<void, std::string> center() override {
    return change("center", [&] {
      // Needs monitor to hold a value. With the default fields the window lands at (1920 - 375) /
      // 2 = 772 and (1080 - 778) / 2 = 151, the division dropping the half pixel.
      const auto& m = *monitor;
      outer = {m.position.x + (m.size.width - inner.width) / 2, m.position.y + (m.size.height - inner.height) / 2};
    });
  }
  std::expected<void, std::string> unminimize() override { return change("unminimize", [&] { minimized = false; }); }
  std::expected<void, std::string> show() override { return change("show", [&] { visible = true; }); }
  // No field tracks focus; the entry in calls is the only trace.
  std::expected<void, std::string> set_focus() override { return change("set_focus", [] {}); }
  std::expected<void, std::string> set_size(core::window::LogicalSize size) override {
    return change(fmt::format("set_size {}x{}", size.width, size.height), [&] {
      // Rounds halves away from zero: 375 logical at scale 1.5 is 562.5 and becomes 563.
      inner = {std::llround(size.width * scale), std::llround(size.height * scale)};
    });
  }
  std::expected<void, std::string> set_position(core::window::LogicalPosition p) override {
    return change(fmt::format("set_position {},{}", p.x, p.y), [&] {
      outer = {std::llround(p.x * scale), std::llround(p.y * scale)};
    });
  }
  std::expected<std::optional<core::window::Monitor>, std::string> current_monitor() override {
    return query("current_monitor", monitor);
  }
  std::expected<core::window::PhysicalSize, std::string> inner_size() override { return query("inner_size", inner); }
  std::expected<core::window::PhysicalPosition, std::string> outer_position() override {
    return query("outer_position", outer);
  }
  std::expected<double, std::string> scale_factor() override { return query("scale_factor", scale); }
  std::optional<std::uintptr_t> native_handle() override { return handle; }

 private:
  // Failures are looked up by the operation's first word.
  std::optional<std::string> failure(std::string_view call) const {
    // The key for "set_size 375x778" is "set_size"; without a space, find gives npos and substr
    // keeps the whole name. The map's transparent std::less<> allows the lookup by string_view.
    const auto found = failures.find(call.substr(0, call.find(' ')));
    if (found == failures.end()) return std::nullopt;
    return found->second;
  }
  template <class Apply>
  std::expected<void, std::string> change(std::string call, Apply apply) {
    // Checked before recording and applying, so a failed operation leaves both calls and the
    // window's state untouched.
    if (auto failed = failure(call)) return std::unexpected(*failed);
    calls.push_back(std::move(call));
    apply();
    return {};
  }
  template <class T>
  std::expected<T, std::string> query(std::string_view call, const T& value) const {
    if (auto failed = failure(call)) return std::unexpected(*failed);
    return value;
  }
};

}  // namespace app::support

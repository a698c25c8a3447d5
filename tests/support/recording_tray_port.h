#pragma once
// A tray for tests: keeps the menu it was given, applies item changes to it,
// records every change in order, and can be told to fail.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/tray/port.h"

namespace app::support {

class RecordingTrayPort final : public core::tray::TrayPort {
 public:
  std::expected<void, std::string> set_menu(const core::tray::Menu& menu) override {
    std::lock_guard lock(mutex_);
    if (fail_menu_) return std::unexpected(*fail_menu_);
    menu_ = menu;
    ++menus_set_;
    changes_.push_back("menu");
    return {};
  }
  bool contains(std::string_view id) override {
    std::lock_guard lock(mutex_);
    return core::tray::find_item(menu_, id) != nullptr;
  }
  std::expected<void, std::string> set_item_title(std::string_view id, std::string_view title) override {
    std::lock_guard lock(mutex_);
    if (fail_items_) return std::unexpected(*fail_items_);
    auto* item = core::tray::find_item(menu_, id);
    if (!item) return std::unexpected("no item " + std::string(id));
    item->title = title;
    changes_.push_back("title " + std::string(id) + " " + std::string(title));
    return {};
  }
  std::expected<void, std::string> set_item_selected(std::string_view id, bool selected) override {
    std::lock_guard lock(mutex_);
    if (fail_items_) return std::unexpected(*fail_items_);
    auto* item = core::tray::find_item(menu_, id);
    if (!item) return std::unexpected("no item " + std::string(id));
    item->selected = selected;
    changes_.push_back("selected " + std::string(id) + " " + (selected ? "true" : "false"));
    return {};
  }

  std::size_t menu_rows() override {
    std::lock_guard lock(mutex_);
    return rows_;
  }
  void set_menu_rows(std::size_t rows) {
    std::lock_guard lock(mutex_);
    rows_ = rows;
  }

  // Later menus, or later item changes, fail with this text (none: they succeed again).
  void fail_menu_with(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    fail_menu_ = std::move(text);
  }
  void fail_items_with(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    fail_items_ = std::move(text);
  }

  core::tray::Menu menu() const {
    std::lock_guard lock(mutex_);
    return menu_;
  }
  // The item as it stands now; a test fails on a missing one through the empty default.
  core::tray::MenuEntry item(std::string_view id) const {
    std::lock_guard lock(mutex_);
    const auto* found = core::tray::find_item(menu_, id);
    return found ? *found : core::tray::MenuEntry{};
  }
  int menus_set() const {
    std::lock_guard lock(mutex_);
    return menus_set_;
  }
  std::vector<std::string> changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
  }
  void clear_changes() {
    std::lock_guard lock(mutex_);
    changes_.clear();
  }

 private:
  mutable std::mutex mutex_;
  core::tray::Menu menu_;
  int menus_set_ = 0;
  std::size_t rows_ = 40;
  std::vector<std::string> changes_;
  std::optional<std::string> fail_menu_;
  std::optional<std::string> fail_items_;
};

}  // namespace app::support

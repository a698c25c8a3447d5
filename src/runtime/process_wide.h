#pragma once
// The one holder of every process-wide object. An object is either installed
// once by the setup step (the composition root) or made on its first use by
// the maker given to the holder; either way it is never destroyed. Threads that
// still run while the process ends (a pool finishing its last handlers after
// main returned) therefore never meet a destroyed object, whatever order the
// static destructors run in.
//
// Declare holders at namespace scope as `constinit runtime::ProcessWide<T>`:
// the holder itself is constant-initialised and has no destructor.
#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace app::runtime {

// The end of a process whose start-up order was broken: logs and writes the text, then aborts.
[[noreturn]] void process_wide_fault(const char* fault, const char* what);

template <class T>
class ProcessWide {
 public:
  using Make = std::shared_ptr<T> (*)();

  // what names the object in the text of a fault ("use before creation of the core manager").
  constexpr explicit ProcessWide(const char* what, Make make = nullptr) noexcept : what_(what), make_(make) {}
  ProcessWide(const ProcessWide&) = delete;
  ProcessWide& operator=(const ProcessWide&) = delete;

  // Stores the object; false when it is null or one is stored already (the first stays).
  bool install(std::shared_ptr<T> object) {
    if (!object) return false;
    const std::lock_guard lock(making_);
    if (slot_.load(std::memory_order_acquire) != nullptr) return false;
    slot_.store(new std::shared_ptr<T>(std::move(object)), std::memory_order_release);
    return true;
  }

  bool installed() const noexcept { return slot_.load(std::memory_order_acquire) != nullptr; }

  // The object: the installed one, else the maker's. Without either the start-up
  // order was broken, a programming error: the process ends with a text.
  T& get() { return *shared(); }

  std::shared_ptr<T> shared() {
    if (auto* held = slot_.load(std::memory_order_acquire)) return *held;
    if (make_ == nullptr) process_wide_fault("use before creation of", what_);
    auto object = made([this]() -> std::expected<std::shared_ptr<T>, std::string> { return make_(); });
    if (!object) process_wide_fault("failed creation of", what_);
    return *object;
  }

  // The object, made by make (which returns it or a failure text) when none is
  // stored yet. Concurrent first users wait for one making; a failed making
  // stores nothing, so the next use tries again.
  template <class TryMake>
  std::expected<std::shared_ptr<T>, std::string> get_or_try(TryMake&& make) {
    if (auto* held = slot_.load(std::memory_order_acquire)) return *held;
    return made(std::forward<TryMake>(make));
  }

 private:
  template <class TryMake>
  std::expected<std::shared_ptr<T>, std::string> made(TryMake&& make) {
    const std::lock_guard lock(making_);
    if (auto* held = slot_.load(std::memory_order_acquire)) return *held;
    std::expected<std::shared_ptr<T>, std::string> object = make();
    if (!object) return object;
    if (!*object) return std::unexpected(std::string(what_) + " could not be created");
    slot_.store(new std::shared_ptr<T>(*object), std::memory_order_release);
    return object;
  }

  const char* what_;
  Make make_;
  std::mutex making_;
  std::atomic<std::shared_ptr<T>*> slot_{nullptr};  // set once, never freed
};

// A holder whose object is default-constructed on first use.
template <class T>
std::shared_ptr<T> make_default() {
  return std::make_shared<T>();
}

static_assert(std::is_trivially_destructible_v<ProcessWide<int>>, "a holder must outlive every thread");

}  // namespace app::runtime

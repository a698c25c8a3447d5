#pragma once
// The native method table as the client runs it, for tests: the process-wide
// state the setup step builds (private folders, the application handle, the
// log file, the main core manager), a registry of the test's own with a
// recording sink, and a call helper that waits for the page's answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clash/core.h"
#include "core/handle.h"
#include "hybrid/hybrid.h"
#include "support/recording_event_sink.h"
#include "platform/capability_grant.h"
#include "platform/process.h"
#include "records/json.h"
#include "shell/services/page_paths.h"
#include "shell/services/service_commands.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "utils/logging.h"
#include "utils/path.h"

namespace app::hybrid::fixture {

namespace fs = std::filesystem;
using app::support::RecordedEvent;
using app::support::RecordingEventSink;

// The shell's handle: records the links it opens; told to, it fails the way
// the desktop shell does, naming the refused link.
class PageShellHandle final : public core::AppHandle {
 public:
  std::string package_version() const override { return "2.3.3"; }
  std::expected<void, std::string> emit_all(std::string_view, std::string_view) override { return {}; }
  std::expected<void, std::string> run_on_main_thread(std::function<void()> action) override {
    action();
    return {};
  }
  std::expected<void, std::string> open_url(std::string_view url) override {
    std::lock_guard lock(mutex_);
    if (refuse_links) return std::unexpected("not allowed to open " + std::string(url));
    urls_.emplace_back(url);
    return {};
  }
  std::vector<std::string> urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
  }
  bool refuse_links = false;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
};

// What the setup step has built before it registers the native methods; made
// once per test process (the globals cannot be made twice).
struct NativeApp {
  app::support::TempDir home;
  std::shared_ptr<PageShellHandle> handle = std::make_shared<PageShellHandle>();
  fs::path log_file;
  // The page's file scope, as the client gives it to the native methods.
  std::shared_ptr<const PagePaths> page_paths;

  static NativeApp& get() {
    static NativeApp app;
    return app;
  }

  // The log file's text so far.
  std::string log_text() const {
    utils::logging::flush();
    return support::read_file(log_file);
  }

 private:
  NativeApp() {
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
    const utils::path::XdgPathResolver resolver;
    if (auto paths = utils::path::init_paths(resolver); !paths) ADD_FAILURE() << paths.error();
    page_paths = shell::services::scoped_page_paths(shell::services::page_file_scope(
        {resolver.app_data_base().value(), resolver.app_cache_base().value(), resolver.resource_dir().value()}));
    if (auto stored = core::Handle::store(handle); !stored) ADD_FAILURE() << stored.error();
    auto log = utils::logging::init_log_at(utils::path::Path::global().log_dir, "2.3.3", std::chrono::system_clock::now());
    if (log) log_file = *log;
    else ADD_FAILURE() << log.error();
    clash::CoreManager::kill_old_core();
  }
};

class RecordingShell final : public ShellControl {
 public:
  void clean_and_exit() override { ++exits; }
  int exits = 0;
};

class RecordingCapabilityGrant final : public platform::CapabilityGrant {
 public:
  std::expected<void, std::string> grant_network_admin(const fs::path& program) override {
    std::lock_guard lock(mutex);
    programs.push_back(program);
    if (failure) return std::unexpected(*failure);
    return {};
  }
  std::mutex mutex;
  std::vector<fs::path> programs;
  std::optional<std::string> failure;
};

// One page call's answer: its "data" as JSON text, or its "error".
struct Answer {
  std::optional<std::string> data;
  std::optional<std::string> error;
  friend bool operator==(const Answer&, const Answer&) = default;
  friend void PrintTo(const Answer& a, std::ostream* out) {
    *out << "data: " << a.data.value_or("<none>") << ", error: " << a.error.value_or("<none>");
  }
};

inline Answer no_value() { return {}; }
inline Answer data(std::string json) { return {std::move(json), std::nullopt}; }
inline Answer error(std::string text) { return {std::nullopt, std::move(text)}; }

class NativeMethods : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingEventSink> sink = std::make_shared<RecordingEventSink>();
  std::shared_ptr<core::hybrid::NativeMethodRegistry> registry = core::hybrid::NativeMethodRegistry::create(sink);
  HybridEventListeners listeners;
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
  std::shared_ptr<RecordingCapabilityGrant> grant = std::make_shared<RecordingCapabilityGrant>();
  int tray_inits = 0;
  std::optional<std::string> tray_failure;

  void SetUp() override {
    NativeApp::get();
    register_native_methods({.shell = shell,
                             .capability_grant = grant,
                             .page_paths = NativeApp::get().page_paths,
                             .init_tray_state = [this]() -> std::expected<void, std::string> {
                               ++tray_inits;
                               if (tray_failure) return std::unexpected(*tray_failure);
                               return {};
                             },
                             .listeners = &listeners},
                            *registry);
  }

  // Children still being reaped on the worker pool when the test program ends
  // would meet the process's objects while they are destroyed.
  void TearDown() override {
    EXPECT_TRUE(app::support::eventually([] { return platform::live_children().empty(); }))
        << "a child process outlived the test";
  }

  // Sends the page call (param: its JSON, none to leave the key out) and waits
  // for its answer; fails the test when none comes within the limit.
  Answer call(std::string_view name, std::optional<std::string> param = std::nullopt,
              std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto id = next_id_++;
    auto wrapper = R"({"callbackId":)" + std::to_string(id) + R"(,"name":)" + records::to_json(std::string(name));
    if (param) wrapper += R"(,"param":)" + *param;
    wrapper += "}";
    if (auto sent = registry->on_j2n(wrapper); !sent) {
      ADD_FAILURE() << name << ": " << sent.error();
      return {};
    }
    std::optional<Answer> answer;
    if (app::support::eventually([&] { return (answer = answer_of(id)).has_value(); }, limit)) return *answer;
    ADD_FAILURE() << name << " was not answered within " << limit.count() << " s";
    return error("<no answer>");
  }

  // The payloads of the events of one kind, in order.
  std::vector<std::string> payloads(std::string_view event) const {
    std::vector<std::string> found;
    for (const auto& recorded : sink->events())
      if (recorded.event == event) found.push_back(recorded.payload);
    return found;
  }

  // The id the next call will use.
  std::uint64_t next_id() const { return next_id_; }

 private:
  std::optional<Answer> answer_of(std::uint64_t id) const {
    for (const auto& payload : payloads("js_callback")) {
      const auto message = records::from_json<records::JsonValue>(payload);
      if (!message) continue;
      const auto* callback_id = message->find("callbackId");
      if (!callback_id || !callback_id->as_unsigned() || *callback_id->as_unsigned() != id) continue;
      Answer answer;
      if (const auto* value = message->find("data")) answer.data = records::json::write(*value);
      if (const auto* text = message->find("error"); text && text->as_string()) answer.error = *text->as_string();
      return answer;
    }
    return std::nullopt;
  }

  std::uint64_t next_id_ = 1;
};

}  // namespace app::hybrid::fixture

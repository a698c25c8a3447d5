#pragma once
// The bridge's dispatcher: the table of native methods the page may call, the
// calls the native side makes to the page with the table of those still
// waiting for an answer, and the call counter that numbers them.
//
// Each page loaded into the window has a number of its own (the shell counts
// them), and every call of the page belongs to the page that made it. A new
// page numbers its calls from 1 again, so answers and progress reports of calls
// made by an earlier page are dropped, and native calls still waiting on the
// earlier page are completed with a failure.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/hybrid/call_tally.h"
#include "core/hybrid/event_sink.h"
#include "core/hybrid/value.h"
#include "runtime/asio.h"

namespace app::core::hybrid {

// The outcome of a call: a value (or none), or a failure text.
using NativeOutcome = std::expected<NativeValue, std::string>;

// The asynchronous part of a native method; it runs on the worker pool.
using NativeTask = runtime::Task<NativeOutcome>;

// What a native method hands back at once: its answer, a task that answers
// later, or nothing at all when the method ends the process.
class HandlerReply {
 public:
  static HandlerReply immediate(NativeValue value = std::nullopt) { return HandlerReply(std::move(value)); }
  static HandlerReply task(NativeTask task) { return HandlerReply(std::move(task)); }
  static HandlerReply unanswered() { return HandlerReply(Unanswered{}); }

  bool is_task() const { return std::holds_alternative<NativeTask>(reply_); }
  bool is_unanswered() const { return std::holds_alternative<Unanswered>(reply_); }
  NativeValue& value() { return std::get<NativeValue>(reply_); }
  NativeTask& pending_task() { return std::get<NativeTask>(reply_); }

 private:
  struct Unanswered {};
  explicit HandlerReply(NativeValue value) : reply_(std::move(value)) {}
  explicit HandlerReply(NativeTask task) : reply_(std::move(task)) {}
  explicit HandlerReply(Unanswered none) : reply_(none) {}
  std::variant<NativeValue, NativeTask, Unanswered> reply_;
};

using HandlerResult = std::expected<HandlerReply, std::string>;

class NativeMethodRegistry;

// Why native calls still waiting on the page fail: the page loaded again, or
// its renderer process ended.
inline constexpr std::string_view page_reloaded_text = "page reloaded before answering";
inline constexpr std::string_view renderer_ended_text = "the page's renderer process ended before answering";

// Reports progress of one page call; each call sends one "js_progress" event.
// Copyable and callable from any thread. A default-made one reports nothing.
class ProgressCallback {
 public:
  ProgressCallback() = default;
  void operator()(NativeValue progress) const;
  const std::string& method() const { return method_; }
  std::uint64_t callback_id() const { return callback_id_; }

 private:
  friend class NativeMethodRegistry;
  ProgressCallback(std::shared_ptr<NativeMethodRegistry> registry, std::string method, std::uint64_t callback_id,
                   std::uint64_t generation)
      : registry_(std::move(registry)), method_(std::move(method)), callback_id_(callback_id),
        generation_(generation) {}
  std::shared_ptr<NativeMethodRegistry> registry_;
  std::string method_;
  std::uint64_t callback_id_ = 0;
  std::uint64_t generation_ = 0;
};

// A native method: takes the parameter and the call's progress callback (which
// it moves into its task or drops) and answers, or fails with a text.
using NativeHandler = std::function<HandlerResult(NativeValue param, ProgressCallback progress)>;

// Receives, once, the page's answer to a native call, or why there is none.
using N2jCallback = std::move_only_function<void(NativeOutcome)>;

class NativeMethodRegistry : public std::enable_shared_from_this<NativeMethodRegistry> {
 public:
  // A registry of its own (tests, benchmarks); the program uses global().
  static std::shared_ptr<NativeMethodRegistry> create(std::shared_ptr<EventSink> sink = nullptr);
  // The process-wide registry, created empty on first use.
  static NativeMethodRegistry& global();

  NativeMethodRegistry(const NativeMethodRegistry&) = delete;
  NativeMethodRegistry& operator=(const NativeMethodRegistry&) = delete;

  // The shell's emitter; events sent before one is set fail with a text.
  void set_event_sink(std::shared_ptr<EventSink> sink);

  // The methods, of either direction, that come once per node: their routine
  // lines are counted rather than written one by one (call_tally.h).
  void tally_calls_of(std::vector<std::string> methods, CallTally::Timing timing = {});

  // Stores handler under name; a later registration of a name replaces the earlier.
  std::expected<void, std::string> register_native_method(std::string name, NativeHandler handler);

  // Body of the command js_interface: reads the call, runs the method and
  // answers it. Fails with the reader's text when the wrapper is not a call,
  // or with the emitter's text when an immediate answer cannot be sent.
  std::expected<void, std::string> on_j2n(std::string_view wrapper);

  // Body of the command native_callback: settles the waiting native call.
  // Fails only when the wrapper is not an answer (or the table is busy).
  std::expected<void, std::string> on_n2j_callback(std::string_view wrapper);

  // Calls a page method. Ids count from 1 and are handed out, and the events
  // emitted, in one order across threads. The callback (if any) gets the answer,
  // or the failure when the call could not be sent; it runs with no lock held.
  void n2j_call(std::string_view method, NativeValue param, N2jCallback callback = nullptr);

  // Send the "js_callback" answer of a page call.
  std::expected<void, std::string> on_j2n_callback_success(std::string_view method, std::uint64_t callback_id,
                                                           const NativeValue& data);
  std::expected<void, std::string> on_j2n_callback_error(std::string_view method, std::uint64_t callback_id,
                                                         std::string_view error);

  // Sends a "js_progress" report; a failure to send is logged only.
  void on_j2n_progress(std::string_view method, std::uint64_t callback_id, const NativeValue& progress);

  // Hands one event to the shell's emitter.
  std::expected<void, std::string> emit_ui_event(std::string_view event, std::string_view payload);

  // The window holds the page numbered `page` from now on (see the top of
  // this file). Native calls still waiting on the earlier page fail with `why`.
  std::expected<void, std::string> page_replaced(std::uint64_t page, std::string_view why = page_reloaded_text);

 private:
  struct Pending {
    N2jCallback callback;
    std::string method;
  };
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  explicit NativeMethodRegistry(std::shared_ptr<EventSink> sink);

  friend class ProgressCallback;
  std::expected<void, std::string> send_answer(std::uint64_t generation, std::uint64_t callback_id, std::string_view event,
                                               std::string_view payload);
  std::expected<void, std::string> answer_success(std::uint64_t generation, std::string_view method,
                                                  std::uint64_t callback_id, const NativeValue& data);
  std::expected<void, std::string> answer_error(std::uint64_t generation, std::string_view method,
                                                std::uint64_t callback_id, std::string_view error);
  void report_progress(std::uint64_t generation, std::string_view method, std::uint64_t callback_id,
                       const NativeValue& progress);
  // An answer to a call of answered_page, or (none) any other event.
  std::expected<void, std::string> emit_event(std::optional<std::uint64_t> answered_page, std::string_view event,
                                              std::string_view payload);
  static runtime::Task<void> await_native_future(std::shared_ptr<NativeMethodRegistry> registry,
                                                 std::string method, std::uint64_t callback_id,
                                                 std::uint64_t generation, NativeTask task);

  std::atomic<std::shared_ptr<EventSink>> sink_;
  std::atomic<std::shared_ptr<CallTally>> tally_;
  // The tally when it covers the method, else none: the method is logged call by call.
  std::shared_ptr<CallTally> tally_for(std::string_view method) const;

  std::timed_mutex counter_mutex_;
  std::uint64_t next_callback_id_ = 1;

  std::timed_mutex methods_mutex_;
  std::unordered_map<std::string, std::shared_ptr<const NativeHandler>, StringHash, std::equal_to<>> methods_;

  std::timed_mutex pending_mutex_;
  std::unordered_map<std::uint64_t, Pending> pending_;

  // Answers to page calls are checked against the page's number and sent
  // under the shared side; a new page takes the exclusive side, so no answer of
  // an earlier page leaves here after it. The sink checks the number again
  // where the answer reaches the page.
  std::shared_timed_mutex generation_mutex_;
  std::atomic<std::uint64_t> generation_ = 0;
};

// The same operations on the process-wide registry.
void install_event_sink(std::shared_ptr<EventSink> sink);
std::expected<void, std::string> register_native_method(std::string name, NativeHandler handler);
std::expected<void, std::string> on_j2n(std::string_view wrapper);
std::expected<void, std::string> on_n2j_callback(std::string_view wrapper);
void n2j_call(std::string_view method, NativeValue param, N2jCallback callback = nullptr);
std::expected<void, std::string> on_j2n_callback_success(std::string_view method, std::uint64_t callback_id,
                                                         const NativeValue& data);
std::expected<void, std::string> on_j2n_callback_error(std::string_view method, std::uint64_t callback_id,
                                                       std::string_view error);
std::expected<void, std::string> emit_ui_event(std::string_view event, std::string_view payload);
std::expected<void, std::string> page_replaced(std::uint64_t page, std::string_view why = page_reloaded_text);

}  // namespace app::core::hybrid

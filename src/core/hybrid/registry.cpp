/*
 * Carries calls both ways between the page and native code. on_j2n runs the registered handler and
 * answers at once, later through await_native_future, or not at all; answers and progress pass
 * through send_answer, which drops those of an earlier page. n2j_call files a callback under a new
 * id before emitting the call, and on_n2j_callback or page_replaced takes it out and settles it.
 * Where locks nest, the order is counter, generation, pending, and callbacks run after these locks
 * are released.
 */
#include "core/hybrid/registry.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/hybrid/log.h"
#include "core/hybrid/wire.h"
#include "runtime/pools.h"
#include "runtime/process_wide.h"
#include "runtime/start_marks.h"
#include "runtime/task_guard.h"
#include "runtime/timed_lock.h"

namespace app::core::hybrid {
namespace {

// Runs a caller's callback; whatever it throws is reported and goes no further.
void settle(N2jCallback& callback, NativeOutcome outcome) {
  // The guard also lets page_replaced go on to the remaining callbacks when one of them throws.
  runtime::run_guarded([&] { callback(std::move(outcome)); });
}

}  // namespace

void ProgressCallback::operator()(NativeValue progress) const {
  // Without a registry the report is dropped. The generation stored with the callback goes along,
  // so progress for a page that has since been replaced is not sent.
  if (registry_) registry_->report_progress(generation_, method_, callback_id_, progress);
}

NativeMethodRegistry::NativeMethodRegistry(std::shared_ptr<EventSink> sink) : sink_(std::move(sink)) {}

std::shared_ptr<NativeMethodRegistry> NativeMethodRegistry::create(std::shared_ptr<EventSink> sink) {
  // on_j2n calls shared_from_this, which throws unless a shared_ptr already owns the registry, so
  // instances are made here.
  return std::shared_ptr<NativeMethodRegistry>(new NativeMethodRegistry(std::move(sink)));
}

NativeMethodRegistry& NativeMethodRegistry::global() {
  static constinit runtime::ProcessWide<NativeMethodRegistry> registry{"the native method table",
                                                                      [] { return create(); }};
  return registry.get();
}

void NativeMethodRegistry::set_event_sink(std::shared_ptr<EventSink> sink) { sink_.store(std::move(sink)); }

void NativeMethodRegistry::tally_calls_of(std::vector<std::string> methods, CallTally::Timing timing) {
  tally_.store(CallTally::create(std::move(methods), log(), timing));
}

// Null means the method is logged line by line. The caller gets its own reference, so the tally
// stays alive while it counts even if tally_calls_of installs another.
std::shared_ptr<CallTally> NativeMethodRegistry::tally_for(std::string_view method) const {
  auto tally = tally_.load();
  return tally && tally->covers(method) ? tally : nullptr;
}

std::expected<void, std::string> NativeMethodRegistry::register_native_method(std::string name,
                                                                            NativeHandler handler) {
  auto lock = runtime::lock_within(methods_mutex_, "native method table");
  if (!lock) return std::unexpected(std::move(lock.error()));
  // Registering a name again replaces its handler. The handler sits behind a shared_ptr so that a
  // call already running keeps the old one alive.
  methods_.insert_or_assign(std::move(name), std::make_shared<const NativeHandler>(std::move(handler)));
  return {};
}

// The result says whether the call could be read and its answer sent, not whether the method
// worked: a handler's failure goes to the page as an error answer. An unreadable wrapper yields no
// id to answer, so that failure goes back to the caller.
std::expected<void, std::string> NativeMethodRegistry::on_j2n(std::string_view wrapper) {
  auto call = wire::read_call(wrapper);
  if (!call) return std::unexpected(std::move(call.error()));
  const auto id = call->callback_id;
  const std::string& name = call->name;
  if (auto tally = tally_for(name)) {
    tally->called(name);
  } else {
    log().info("on_j2n wrapper: {}", wire::call_log_text(id, name));
  }
  runtime::mark_start("bridge call", name);
  // Read before the handler runs, so that a slow answer stays tied to the page that was current
  // when the call came in.
  const auto generation = generation_.load();

  std::shared_ptr<const NativeHandler> handler;
  {
    // The lock covers only the lookup. The handler runs without it and may take its time or
    // register methods itself.
    auto lock = runtime::lock_within(methods_mutex_, "native method table");
    if (!lock) return answer_error(generation, name, id, lock.error());
    if (const auto found = methods_.find(name); found != methods_.end()) handler = found->second;
  }
  if (!handler) return answer_error(generation, name, id, "Method not found");

  ProgressCallback progress(shared_from_this(), name, id, generation);
  // Checked after the lookup, so an unknown method with bad parameters is answered with "Method
  // not found".
  if (!call->param_representable) return answer_error(generation, name, id, "Params error");

  // A throwing handler is turned into a failed result here, so the page gets an error answer
  // instead of waiting for one.
  auto result = [&]() -> HandlerResult {
    try {
      return (*handler)(std::move(call->param), std::move(progress));
    } catch (...) {
      auto text = runtime::current_exception_text();
      runtime::report_task_failure();
      return std::unexpected(std::move(text));
    }
  }();
  if (!result) return answer_error(generation, name, id, result.error());
  // Nothing is sent for this result; on_j2n_callback_success or on_j2n_callback_error can still
  // answer the id later.
  if (result->is_unanswered()) return {};
  if (!result->is_task()) return answer_success(generation, name, id, result->value());
  runtime::spawn(await_native_future(shared_from_this(), name, id, generation, std::move(result->pending_task())));
  return {};
}

// The parameters are taken by value because the coroutine can outlive on_j2n, whose call object
// and name are gone by then. The shared_ptr keeps the registry alive until the answer is sent.
runtime::Task<void> NativeMethodRegistry::await_native_future(std::shared_ptr<NativeMethodRegistry> registry,
                                                              std::string method, std::uint64_t callback_id,
                                                              std::uint64_t generation, NativeTask task) {
  NativeOutcome outcome;
  try {
    outcome = co_await std::move(task);
  } catch (...) {
    outcome = std::unexpected(runtime::current_exception_text());
    runtime::report_task_failure();
  }
  const auto sent = outcome ? registry->answer_success(generation, method, callback_id, *outcome)
                            : registry->answer_error(generation, method, callback_id, outcome.error());
  // Nobody receives a result from this task, so a failed send can only be logged.
  if (!sent) log().error("failed to answer {} (callback_id: {}): {}", method, callback_id, sent.error());
}

std::expected<void, std::string> NativeMethodRegistry::on_j2n_callback_success(std::string_view method,
                                                                             std::uint64_t callback_id,
                                                                             const NativeValue& data) {
  // Takes the page number at the moment of the answer, whereas the answers on_j2n sends itself
  // carry the number read when the call arrived.
  return answer_success(generation_.load(), method, callback_id, data);
}

std::expected<void, std::string> NativeMethodRegistry::on_j2n_callback_error(std::string_view method,
                                                                           std::uint64_t callback_id,
                                                                           std::string_view error) {
  return answer_error(generation_.load(), method, callback_id, error);
}

void NativeMethodRegistry::on_j2n_progress(std::string_view method, std::uint64_t callback_id,
                                           const NativeValue& progress) {
  report_progress(generation_.load(), method, callback_id, progress);
}

std::expected<void, std::string> NativeMethodRegistry::answer_success(std::uint64_t generation,
                                                                    std::string_view method,
                                                                    std::uint64_t callback_id,
                                                                    const NativeValue& data) {
  if (auto tally = tally_for(method)) {
    tally->answered(method);
  } else {
    log().info("on_j2n_callback_success name: {}, callback_id: {}, data: {}", method, callback_id, debug_text(data));
  }
  runtime::mark_start("bridge answer", method);
  return send_answer(generation, callback_id, js_callback_event, wire::reply_payload(callback_id, data));
}

std::expected<void, std::string> NativeMethodRegistry::answer_error(std::uint64_t generation, std::string_view method,
                                                                  std::uint64_t callback_id, std::string_view error) {
  auto tally = tally_for(method);
  // failed both counts the failure and decides on the line: of three failures in one burst, only
  // the first is written. Without a tally each failure is written.
  if (!tally || tally->failed(method))
    log().error("on_j2n_callback_error name: {}, callback_id: {}, error: {}", method, callback_id, error);
  return send_answer(generation, callback_id, js_callback_event, wire::error_payload(callback_id, error));
}

// Returns nothing, so a progress report that cannot be sent does not disturb the handler that made
// it.
void NativeMethodRegistry::report_progress(std::uint64_t generation, std::string_view method,
                                           std::uint64_t callback_id, const NativeValue& progress) {
  log().info("on_j2n_proress name: {}, callback_id: {}, progress: {}", method, callback_id, debug_text(progress));
  const auto sent =
      send_answer(generation, callback_id, js_progress_event, wire::progress_payload(callback_id, progress));
  if (!sent) log().error("{}", sent.error());
}

std::expected<void, std::string> NativeMethodRegistry::send_answer(std::uint64_t generation,
                                                                 std::uint64_t callback_id, std::string_view event,
                                                                 std::string_view payload) {
  // Shared, so answers can go out side by side, while page_replaced needs the lock exclusively. It
  // is held until the sink returns, so the page number cannot change between the check and the
  // hand-over.
  std::shared_lock lock(generation_mutex_, std::defer_lock);
  if (!lock.try_lock_for(runtime::lock_limit)) {
    return std::unexpected(std::string("page generation is busy: lock not obtained within 1000 ms"));
  }
  // A call that came in under page 4 and is answered after page_replaced(5) stops here. That
  // counts as success, since there is no one left to answer.
  if (generation != generation_.load()) {
    log().info("dropped {} of callback_id {}: it belongs to an earlier page", event, callback_id);
    return {};
  }
  return emit_event(generation, event, payload);
}

std::expected<void, std::string> NativeMethodRegistry::emit_ui_event(std::string_view event,
                                                                   std::string_view payload) {
  // No page number is given, so the event is sent whichever page is in the window.
  return emit_event(std::nullopt, event, payload);
}

std::expected<void, std::string> NativeMethodRegistry::emit_event(std::optional<std::uint64_t> answered_page,
                                                                std::string_view event, std::string_view payload) {
  // The local reference keeps the sink alive during the emit even if set_event_sink replaces it
  // meanwhile.
  const auto sink = sink_.load();
  if (!sink) return std::unexpected(std::string("no event sink installed: ") + std::string(event) + " not sent");
  try {
    return answered_page ? sink->emit_answer(*answered_page, event, payload) : sink->emit(event, payload);
  } catch (...) {
    // A throwing sink looks to callers like one that returned a failure.
    return std::unexpected(runtime::current_exception_text());
  }
}

void NativeMethodRegistry::n2j_call(std::string_view method, NativeValue param, N2jCallback callback) {
  std::string failure;
  N2jCallback failed;
  {
    // Held until the call is emitted, so calls reach the sink in the order of their ids and
    // page_replaced cannot empty the table between filing a callback and sending its call.
    auto counter = runtime::lock_within(counter_mutex_, "bridge call counter");
    if (!counter) {
      failure = std::move(counter.error());
      failed = std::move(callback);
    } else {
      const auto id = next_callback_id_;
      // A call without a callback still uses up an id but gets no table entry; an answer to it is
      // only logged.
      const bool waits = static_cast<bool>(callback);
      if (waits) {
        auto pending = runtime::lock_within(pending_mutex_, "pending calls table");
        // Filed before the event goes out, because the page's answer can arrive on another thread
        // before the emit returns.
        if (pending) pending_.insert_or_assign(id, Pending{std::move(callback), std::string(method)});
        else {
          failure = std::move(pending.error());
          failed = std::move(callback);
        }
      }
      if (failure.empty()) {
        // The id is used up only once the callback is filed. If that failed, nothing was sent and
        // the next call can take the same id.
        ++next_callback_id_;
        if (auto tally = tally_for(method)) {
          tally->called(method);
        } else {
          log().info("n2j wrapper: {}", wire::call_log_text(id, method));
        }
        auto sent = emit_ui_event(native_interface_event, wire::call_payload(id, method, param));
        if (!sent) {
          failure = std::move(sent.error());
          if (waits) {
            auto pending = runtime::lock_within(pending_mutex_, "pending calls table");
            if (pending) {
              auto entry = pending_.extract(id);
              // The entry is missing if an answer or a second path already took it; the callback
              // then does not run again from here.
              if (entry) failed = std::move(entry.mapped().callback);
            } else {
              // The callback is not told now, but it remains filed and page_replaced will still
              // fail it.
              log().error("{}: call {} stays in the table", pending.error(), id);
            }
          }
        }
      }
    }
  }
  if (failure.empty()) return;
  log().error("n2j call {} failed: {}", method, failure);
  // Runs after the locks are released, so the callback may itself start another call.
  if (failed) settle(failed, std::unexpected(std::move(failure)));
}

std::expected<void, std::string> NativeMethodRegistry::on_n2j_callback(std::string_view wrapper) {
  auto answer = wire::read_answer(wrapper);
  if (!answer) return std::unexpected(std::move(answer.error()));
  std::optional<Pending> waiting;
  {
    auto lock = runtime::lock_within(pending_mutex_, "pending calls table");
    if (!lock) {
      log().info("on_n2j_callback wrapper: {}", answer->debug);
      return std::unexpected(std::move(lock.error()));
    }
    // Taking the entry out under the lock makes the callback run at most once: a second answer
    // with the same id finds nothing.
    if (auto entry = pending_.extract(answer->callback_id)) waiting = std::move(entry.mapped());
  }
  // A counted method's answer is written only when it is its burst's first failure.
  auto tally = waiting ? tally_for(waiting->method) : nullptr;
  if (tally && answer->outcome) {
    tally->answered(waiting->method);
  } else if (!tally || tally->failed(waiting->method)) {
    log().info("on_n2j_callback wrapper: {}", answer->debug);
  }
  if (waiting) settle(waiting->callback, std::move(answer->outcome));
  // An answer that no call waits for is not an error.
  return {};
}

std::expected<void, std::string> NativeMethodRegistry::page_replaced(std::uint64_t page, std::string_view why) {
  std::vector<std::pair<std::uint64_t, Pending>> dropped;
  {
    // Taken first, as in n2j_call, which locks the pending table while holding the counter; the
    // opposite order could leave two threads waiting for each other.
    auto counter = runtime::lock_within(counter_mutex_, "bridge call counter");
    if (!counter) return std::unexpected(std::move(counter.error()));
    std::unique_lock exclusive(generation_mutex_, std::defer_lock);
    if (!exclusive.try_lock_for(runtime::lock_limit)) {
      return std::unexpected(std::string("page generation is busy: lock not obtained within 1000 ms"));
    }
    auto pending = runtime::lock_within(pending_mutex_, "pending calls table");
    if (!pending) return std::unexpected(std::move(pending.error()));
    // Nothing is changed until all three locks are held, so a busy lock leaves both the page
    // number and the waiting calls as they were.
    generation_.store(page);
    for (auto& entry : pending_) dropped.emplace_back(entry.first, std::move(entry.second));
    pending_.clear();
  }
  // Callbacks fail in the order their calls were made, whatever order the table gave: ids 9, 7, 8
  // are settled as 7, 8, 9.
  std::ranges::sort(dropped, {}, &std::pair<std::uint64_t, Pending>::first);
  log().info("page {} in the window: {} unanswered calls failed", page, dropped.size());
  for (auto& [id, entry] : dropped) settle(entry.callback, std::unexpected(std::string(why)));
  return {};
}

// From here on the free functions forward to the process-wide registry. One made with create keeps
// its own methods, ids and page number.
void install_event_sink(std::shared_ptr<EventSink> sink) { NativeMethodRegistry::global().set_event_sink(sink); }

std::expected<void, std::string> register_native_method(std::string name, NativeHandler handler) {
  return NativeMethodRegistry::global().register_native_method(std::move(name), std::move(handler));
}

std::expected<void, std::string> on_j2n(std::string_view wrapper) { return NativeMethodRegistry::global().on_j2n(wrapper); }

std::expected<void, std::string> on_n2j_callback(std::string_view wrapper) {
  return NativeMethodRegistry::global().on_n2j_callback(wrapper);
}

// A caller that passes no callback learns of a failure only from the log.
void n2j_call(std::string_view method, NativeValue param, N2jCallback callback) {
  NativeMethodRegistry::global().n2j_call(method, std::move(param), std::move(callback));
}

std::expected<void, std::string> on_j2n_callback_success(std::string_view method, std::uint64_t callback_id,
                                                         const NativeValue& data) {
  return NativeMethodRegistry::global().on_j2n_callback_success(method, callback_id, data);
}

std::expected<void, std::string> on_j2n_callback_error(std::string_view method, std::uint64_t callback_id,
                                                       std::string_view error) {
  return NativeMethodRegistry::global().on_j2n_callback_error(method, callback_id, error);
}

std::expected<void, std::string> emit_ui_event(std::string_view event, std::string_view payload) {
  return NativeMethodRegistry::global().emit_ui_event(event, payload);
}

// Pages need distinct numbers: send_answer tests only for equality, so a reused number would let
// an earlier page's answer pass its check.
std::expected<void, std::string> page_replaced(std::uint64_t page, std::string_view why) {
  return NativeMethodRegistry::global().page_replaced(page, why);
}

}  // namespace app::core::hybrid

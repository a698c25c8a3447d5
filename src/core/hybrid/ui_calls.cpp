/*
 * Turns native requests into page calls: each function picks a method name, packs its argument
 * into at most one bridge value and hands both to the registry's n2j_call. Functions with a
 * CallDone get the outcome back without the answer's value; the two notifications pass no
 * callback, so their caller does not learn whether they arrived.
 */
#include "core/hybrid/ui_calls.h"

#include "records/json.h"

namespace app::core::hybrid {
namespace {

// Passes on failure or success only; the page's answer itself is of no use to these callers.
N2jCallback success_only(CallDone done) {
  // An empty done must stay an empty callback: wrapped in the lambda, it would be called when the
  // outcome arrives.
  if (!done) return nullptr;
  return [done = std::move(done)](NativeOutcome outcome) mutable {
    if (outcome) done({});
    else done(std::unexpected(std::move(outcome.error())));
  };
}

}  // namespace

void set_enable_tun(bool enable, CallDone done, NativeMethodRegistry& registry) {
  registry.n2j_call(ui_method::set_enable_tun, HybridValue::boolean(enable), success_only(std::move(done)));
}

void delay_test_all(CallDone done, NativeMethodRegistry& registry) {
  registry.n2j_call(ui_method::delay_test_all, std::nullopt, success_only(std::move(done)));
}

void active_server(const records::ServerNode& node, std::string_view label_code, CallDone done,
                   NativeMethodRegistry& registry) {
  // The bridge carries no objects, so this one is written as JSON text and sent as a String.
  records::json::Writer param;
  param.put('{');
  param.key("node");
  records::json::write(param, node);
  param.put(',');
  param.key("labelCode");
  param.string(label_code);
  param.put('}');
  registry.n2j_call(ui_method::active_server, HybridValue::string(std::move(param.text())),
                    success_only(std::move(done)));
}

void notify_start_running(bool started, NativeMethodRegistry& registry) {
  if (started) registry.n2j_call(ui_method::start_running, std::nullopt);
}

void notify_core_ended(bool recovering, NativeMethodRegistry& registry) {
  registry.n2j_call(ui_method::core_ended, HybridValue::string(recovering ? "recovering" : "failed"));
}

}  // namespace app::core::hybrid

/*
 * Answers the page's calls about the core: its configuration, its running state, its proxies and
 * its dashboard. A handler first decodes its parameter, if it has one, and refuses a bad one at
 * once; after that it either replies immediately from state at hand or returns a task. The tasks
 * await the configuration and REST functions directly, and move blocking work such as starting the
 * core or resolving a path to the blocking pool. Failures travel as text in the outcome, and an
 * operation with nothing to return yields an empty value.
 */
#include "hybrid/clash_methods.h"

#include "clash/config/manager.h"
#include "clash/core.h"
#include "clash/rest_api.h"
#include "clash/rest_api_extra.h"
#include "core/handle.h"
#include "hybrid/log.h"
#include "hybrid/param.h"
#include "platform/process.h"
#include "records/json.h"
#include "records/params.h"
#include "runtime/pools.h"

namespace app::hybrid {
namespace {

constexpr std::string_view is_config_valid_name = "native::clash::config::isConfigValid";

// A failure, or success with no value.
NativeOutcome no_value(const std::expected<void, std::string>& done) {
  // An empty optional is success without a value, distinct from the unexpected branch that carries
  // the error text.
  if (!done) return std::unexpected(done.error());
  return std::nullopt;
}

// Blocking jobs are named and capture by reference (see "Coroutines under GCC 12" in src/README.md).

// The rule file the page named, as paths let it be read; resolved on the
// blocking pool, as its reading is.
runtime::Task<std::expected<std::string, std::string>> readable_rule_file(std::string path,
                                                                          std::shared_ptr<const PagePaths> paths) {
  // Capturing by reference works because path and paths are coroutine parameters: they live in its
  // frame, which lasts until the awaited job is done.
  auto job = [&path, &paths]() -> std::expected<std::string, std::string> {
    auto file = paths->readable(path);
    if (!file) return std::unexpected(std::move(file.error()));
    return file->native();
  };
  co_return co_await runtime::run_blocking(std::move(job));
}

// The path is resolved before the check, so a file that paths refuses never reaches is_rule_valid.
NativeTask check_rule_file(std::string path, std::shared_ptr<const PagePaths> paths) {
  auto resolve = readable_rule_file(std::move(path), std::move(paths));
  auto file = co_await std::move(resolve);
  if (!file) co_return std::unexpected(std::move(file.error()));
  auto check = clash::config::manager::is_rule_valid(std::move(*file));
  auto valid = co_await std::move(check);
  // A rule file that fails its check is reported as the call's failure with the reason; the page
  // gets true or an error, never false.
  if (!valid) co_return std::unexpected(std::move(valid.error()));
  co_return HybridValue::boolean(true);
}

NativeTask apply_config(clash::config::manager::ConfigInputs inputs, std::shared_ptr<const PagePaths> paths) {
  // The rule file is optional, and paths is consulted only when one was named.
  if (inputs.rule_path) {
    auto resolve = readable_rule_file(std::move(*inputs.rule_path), std::move(paths));
    auto file = co_await std::move(resolve);
    // Returning here keeps update_config from running at all, so a refused rule file applies none
    // of the other inputs.
    if (!file) co_return std::unexpected(std::move(file.error()));
    // The page's path is replaced by the resolved one, so the update reads the file that was
    // checked against paths.
    inputs.rule_path = std::move(*file);
  }
  auto update = clash::config::manager::update_config(std::move(inputs));
  auto updated = co_await std::move(update);
  co_return no_value(updated);
}

NativeTask run_start() {
  auto job = [] { return clash::CoreManager::global().start(); };
  auto started = co_await runtime::run_blocking(std::move(job));
  co_return no_value(started);
}

// Stopping yields no result to inspect, so this task has no failure text of its own to pass on.
NativeTask run_stop() {
  auto job = [] { clash::CoreManager::global().stop(); };
  co_await runtime::run_blocking(std::move(job));
  co_return std::nullopt;
}

NativeTask run_restart_if_running() {
  auto job = [] { return clash::CoreManager::global().restart_if_running(); };
  auto restarted = co_await runtime::run_blocking(std::move(job));
  co_return no_value(restarted);
}

NativeTask select_proxy(records::ChangeProxyParams params) {
  auto change = clash::rest_api::change_proxy(std::move(params.group), std::move(params.name));
  auto changed = co_await std::move(change);
  co_return no_value(changed);
}

NativeTask read_running_config() {
  auto read = clash::rest_api::get_running_config();
  auto config = co_await std::move(read);
  // A failed request becomes the call's failure; otherwise the configuration text is passed on as
  // a string, not parsed here.
  if (!config) co_return std::unexpected(std::move(config.error()));
  co_return HybridValue::string(std::move(*config));
}

NativeTask measure_delay(records::DelayTestParams params) {
  auto test = clash::rest_api_extra::get_proxy_delay(std::move(params.name), std::move(params.url), params.timeout);
  auto delay = co_await std::move(test);
  if (!delay) co_return std::unexpected(std::move(delay.error()));
  co_return HybridValue::number(static_cast<double>(*delay));
}

NativeTask run_grant(std::shared_ptr<platform::CapabilityGrant> grant) {
  // The core's path is resolved inside the job, so a failed lookup becomes the task's failure and
  // no grant is attempted. The reference to grant stays valid because the suspended frame owns the
  // shared pointer.
  auto job = [&grant]() -> std::expected<void, std::string> {
    auto core = platform::resolve_sidecar("core");
    if (!core) return std::unexpected(core.error());
    return grant->grant_network_admin(*core);
  };
  auto granted = co_await runtime::run_blocking(std::move(job));
  co_return no_value(granted);
}

// The secret must not reach the page's error text or the log with it.
std::string without_secret(std::string text, const std::string& secret) {
  constexpr std::string_view masked = "******";
  // An empty secret would match at every position, and the loop below would insert masks without
  // end.
  if (secret.empty()) return text;
  // The search resumes after the inserted mask, so a secret made of asterisks can't match its own
  // mask forever. With the secret "*", the text "a*b" becomes "a******b" and the search goes on at
  // index 7.
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + masked.size()))
    text.replace(at, secret.size(), masked);
  return text;
}

// The opener's verdict takes a moment (core/handle.h), so the open runs as a
// task: a browser that could not start is the call's failure.
NativeTask open_link(std::string url, std::string secret) {
  auto job = [&url] { return core::Handle::global().app_handle->open_url(url); };
  auto opened = co_await runtime::run_blocking(std::move(job));
  // The error text may quote the URL, which contains the secret, so it is masked before it leaves
  // this task.
  if (!opened) co_return std::unexpected(without_secret(std::move(opened.error()), secret));
  co_return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> dashboard_url(const core::ClashInfo& info) {
  // The last colon separates the port, so a bracketed IPv6 host keeps its inner colons. For
  // "localhost:9090" the host is "localhost" and the port "9090".
  const auto colon = info.server.rfind(':');
  if (colon == std::string::npos) return std::unexpected("the controller address has no port: " + info.server);
  const auto host = info.server.substr(0, colon);
  const auto port = info.server.substr(colon + 1);
  // Everything after the # is a URL fragment, which browsers don't send in the HTTP request; the
  // dashboard page reads its host, port and secret from there.
  return "http://" + info.server + "/ui/#/setup?hostname=" + host + "&port=" + port + "&secret=" + info.secret;
}

HandlerResult is_rule_valid(NativeValue param, std::shared_ptr<const PagePaths> paths) {
  auto path = text_param(std::move(param));
  if (!path) return std::unexpected(std::move(path.error()));
  return HandlerReply::task(check_rule_file(std::move(*path), std::move(paths)));
}

// The core starts on the configuration this run put in force, which passed the
// core's check then; the file on disk is not what it starts on, so it is not what is asked.
HandlerResult is_config_valid() {
  // Having nothing in force is an ordinary answer of false with a warning in the log, not a failed
  // call.
  const bool in_force = clash::config::manager::main_config_in_force();
  if (!in_force) log().warn("{} error: {}", is_config_valid_name, clash::config::files::nothing_in_force_text);
  return HandlerReply::immediate(HybridValue::boolean(in_force));
}

HandlerResult update_config(NativeValue param, std::shared_ptr<const PagePaths> paths) {
  auto params = record_param<records::UpdateConfigParams>(std::move(param));
  if (!params) return std::unexpected(std::move(params.error()));
  // The decoded parameters are converted before the task is made, so the task owns its inputs and
  // doesn't depend on this handler's locals.
  return HandlerReply::task(apply_config(clash::config::manager::inputs_from(std::move(*params)), std::move(paths)));
}

HandlerResult start_core() { return HandlerReply::task(run_start()); }

// Separators are written by hand, so a further member needs its own comma before its key. A core
// that is wanted but not running gives wanted true and running false.
std::string core_state_json(const clash::CoreManager::State& state) {
  records::json::Writer writer;
  writer.put('{');
  writer.key("wanted");
  writer.boolean(state.wanted);
  writer.put(',');
  writer.key("running");
  writer.boolean(state.running);
  writer.put('}');
  return std::move(writer.text());
}

HandlerResult core_state() {
  auto state = clash::CoreManager::global().state();
  // The state can't always be obtained; the error is then returned instead of a guessed state.
  if (!state) return std::unexpected(std::move(state.error()));
  return HandlerReply::immediate(HybridValue::string(core_state_json(*state)));
}

HandlerResult stop_core() { return HandlerReply::task(run_stop()); }

HandlerResult restart_core_if_running() { return HandlerReply::task(run_restart_if_running()); }

HandlerResult change_proxy(NativeValue param) {
  auto params = record_param<records::ChangeProxyParams>(std::move(param));
  if (!params) return std::unexpected(std::move(params.error()));
  return HandlerReply::task(select_proxy(std::move(*params)));
}

HandlerResult get_running_config() { return HandlerReply::task(read_running_config()); }

// The running check, the controller's details and the URL are settled in that order before any
// task exists, so their failures are immediate and no browser is opened.
HandlerResult open_dashboard() {
  auto running = clash::CoreManager::global().is_running();
  if (!running) return std::unexpected(std::move(running.error()));
  if (!*running) return std::unexpected(std::string("Core not running"));
  auto info = core::clash_info();
  if (!info) return std::unexpected(std::move(info.error()));
  auto url = dashboard_url(*info);
  if (!url) return std::unexpected(std::move(url.error()));
  // The secret travels beside the URL only so that open_link can mask it in an error text.
  return HandlerReply::task(open_link(std::move(*url), std::move(info->secret)));
}

// The name, URL and timeout are decoded together, so a bad record is refused before any request is
// sent to the core.
HandlerResult delay_test(NativeValue param) {
  auto params = record_param<records::DelayTestParams>(std::move(param));
  if (!params) return std::unexpected(std::move(params.error()));
  return HandlerReply::task(measure_delay(std::move(*params)));
}

// The shared pointer moves into the task, which keeps the grant alive after this handler has
// returned.
HandlerResult grant_permission(std::shared_ptr<platform::CapabilityGrant> grant) {
  return HandlerReply::task(run_grant(std::move(grant)));
}

}  // namespace app::hybrid

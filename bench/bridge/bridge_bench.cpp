// Throughput of the bridge: page calls answered at once by a native method
// (from one thread and from eight at once), and native calls to the page with
// their answers, in calls per second. Every case runs twice in one run: first
// with no log installed (the lines go nowhere: the reference), then with the
// log file open, as the program writes it. Each figure is the median of
// eleven repetitions. Goals: with the log file, one thread makes at least
// 400,000 calls/s and eight threads at least as many as one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/bench_report.h"
#include "core/hybrid/registry.h"
#include "platform/allocator.h"
#include "utils/logging.h"

namespace {

using namespace app::core::hybrid;

class DiscardingSink : public EventSink {
 public:
  std::expected<void, std::string> emit(std::string_view, std::string_view payload) override {
    benchmark::DoNotOptimize(payload.data());
    return {};
  }
};

std::shared_ptr<NativeMethodRegistry> make_registry() {
  auto registry = NativeMethodRegistry::create(std::make_shared<DiscardingSink>());
  (void)registry->register_native_method("native::core::system::currentTimeMillis",
                                         [](NativeValue, ProgressCallback) -> HandlerResult {
                                           return HandlerReply::immediate(HybridValue::number(1765889200123.0));
                                         });
  (void)registry->register_native_method("native::utils::log::info",
                                         [](NativeValue, ProgressCallback) -> HandlerResult {
                                           return HandlerReply::immediate();
                                         });
  return registry;
}

void ImmediateCall(benchmark::State& state) {
  auto registry = make_registry();
  const std::string wrappers[] = {
      R"({"callbackId":12,"name":"native::core::system::currentTimeMillis"})",
      R"({"callbackId":13,"name":"native::utils::log::info","param":"page shown: main"})",
  };
  std::size_t i = 0;
  for (auto _ : state) {
    auto result = registry->on_j2n(wrappers[i++ & 1]);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}
constexpr int repetitions = 11;
BENCHMARK(ImmediateCall)->Threads(1)->Threads(8)->UseRealTime()->Repetitions(repetitions);

void NativeCallRoundTrip(benchmark::State& state) {
  auto registry = make_registry();
  std::uint64_t answered = 0;
  std::uint64_t id = 0;
  for (auto _ : state) {
    registry->n2j_call("app::core::getNodeDelay", HybridValue::string("HK 01"),
                       [&answered](NativeOutcome outcome) { answered += outcome.has_value(); });
    ++id;
    auto result = registry->on_n2j_callback(R"({"callbackId":)" + std::to_string(id) + R"(,"data":128})");
    benchmark::DoNotOptimize(result);
  }
  if (answered != id) state.SkipWithError("an answer did not reach its caller");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(NativeCallRoundTrip);

double calls_per_second(const bench::KeepingReporter& runs, const std::string& name) {
  const auto* figures = runs.find(name);
  return figures ? figures->items_per_second : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Measured as the client runs: with the allocator's settings it applies at start.
  const bool client_allocator = app::platform::allocator::apply_client_settings();
  benchmark::Initialize(&argc, argv);
  const std::string load_before = bench::machine_load();
  const double load_at_start = bench::load_average();
  bench::KeepingReporter runs;
  runs.set_prefix("no log/");
  benchmark::RunSpecifiedBenchmarks(&runs);

  const auto dir = std::filesystem::temp_directory_path() / "bridge_bench_logs";
  const auto opened = app::utils::logging::init_log_at(dir, "bench", std::chrono::system_clock::now());
  if (!opened) {
    std::fprintf(stderr, "log file: %s\n", opened.error().c_str());
    return 1;
  }
  runs.set_prefix("log file/");
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();
  app::utils::logging::flush();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);

  const std::string one = "ImmediateCall/repeats:" + std::to_string(repetitions) + "/real_time/threads:1_median";
  const std::string eight = "ImmediateCall/repeats:" + std::to_string(repetitions) + "/real_time/threads:8_median";
  const double bare_one = calls_per_second(runs, "no log/" + one);
  const double bare_eight = calls_per_second(runs, "no log/" + eight);
  const double file_one = calls_per_second(runs, "log file/" + one);
  const double file_eight = calls_per_second(runs, "log file/" + eight);
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\nmachine: %s before, %s after\n", load_before.c_str(), bench::machine_load().c_str());
  std::printf("%s\n", bench::allocator_line(client_allocator, app::platform::allocator::client_settings).c_str());
  std::printf("immediate calls/s, median of %d runs\n", repetitions);
  std::printf("                     no log      log file   log file / no log\n");
  std::printf("  1 thread      %12.0f  %12.0f   %.2f\n", bare_one, file_one, ratio(file_one, bare_one));
  std::printf("  8 threads     %12.0f  %12.0f   %.2f\n", bare_eight, file_eight, ratio(file_eight, bare_eight));
  std::printf("log file, 8 threads / 1 thread: %.2f (goal >= 1.0); 1 thread: %.0f calls/s (goal >= 400000)%s\n",
              ratio(file_eight, file_one), file_one, bench::busy_note(load_at_start, bench::load_average()).c_str());
  return 0;
}

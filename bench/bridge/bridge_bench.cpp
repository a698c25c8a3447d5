// Throughput of the bridge: page calls answered at once by a native method,
// and native calls to the page with their answers, in calls per second.
// Run with --log=file to write the bridge's log lines to a log file as the
// program does; by default no log is installed and the lines go nowhere.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/hybrid/registry.h"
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
BENCHMARK(ImmediateCall);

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

}  // namespace

int main(int argc, char** argv) {
  bool log_to_file = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--log=file") == 0) log_to_file = true;
  }
  if (log_to_file) {
    const auto dir = std::filesystem::temp_directory_path() / "bridge_bench_logs";
    const auto opened = app::utils::logging::init_log_at(dir, "bench", std::chrono::system_clock::now());
    if (!opened) {
      std::fprintf(stderr, "log file: %s\n", opened.error().c_str());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

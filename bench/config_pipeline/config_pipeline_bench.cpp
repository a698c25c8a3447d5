// A configuration request with 5,000 nodes, from its JSON text to the main
// core's file written and renamed into place (the core's own check left out).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "clash/config/manager.h"
#include "records/json.h"
#include "records/params.h"

namespace {

using namespace app;
namespace fs = std::filesystem;

std::string request_text(std::size_t count) {
  std::string nodes;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) nodes += ',';
    nodes += R"({"id":)" + std::to_string(i) + R"(,"available":true,"name":"node-)" + std::to_string(i) +
             R"(","nation":"JP","type":"vmess","server":"n)" + std::to_string(i % 700) +
             R"(.example.net","port":443,"uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","alterId":0,"cipher":"auto",)"
             R"("tls":true,"network":"ws","ws-opts":{"path":"/v","headers":{"Host":"cdn.example.net"}}})";
  }
  return R"({"route":1,"enhancedMode":"fake-ip","enableTun":true,"servers":{"test_url":"http://check.test/204","nodes":[)" +
         nodes + R"(]},"rulePath":null,"apiServer":"https://api.example.com/"})";
}

void ConfigPipeline5000Nodes(benchmark::State& state) {
  const auto text = request_text(5000);
  const auto dir = fs::temp_directory_path() / ("config-pipeline-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  clash::config::files::ConfigTarget target{{"127.0.0.1:19090", "benchSecret0123456789abcdefABCDE", 17890},
                                            dir / "config.yaml",
                                            [](const fs::path&) -> std::expected<void, std::string> { return {}; },
                                            []() -> std::expected<bool, std::string> { return false; },
                                            std::make_shared<std::timed_mutex>(),
                                            "app::clash::config::manager"};
  for (auto _ : state) {
    auto params = records::from_json<records::UpdateConfigParams>(text);
    if (!params) {
      state.SkipWithError(params.error().c_str());
      break;
    }
    auto done = clash::config::manager::generate_config(clash::config::manager::inputs_from(std::move(*params)), target);
    if (!done) {
      state.SkipWithError(done.error().c_str());
      break;
    }
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(target.config_path));
  fs::remove_all(dir);
}
BENCHMARK(ConfigPipeline5000Nodes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Reading a configuration request with 5,000 nodes: our typed reader against
// a DOM parse of the same text by nlohmann::json, in the same run. The last
// line gives the throughput ratio (ours / DOM); the goal is at least 1.0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/json.h"
#include "records/node.h"

namespace {

using namespace app::records;

// The shape of the configuration request's parameter.
struct ConfigRequest {
  std::int32_t route = 0;
  std::string enhanced_mode;
  bool enable_tun = false;
  std::optional<Servers> servers;
  std::optional<std::string> rule_path;
  std::string api_server;
};
constexpr auto describe(const ConfigRequest*) {
  return record("UpdateConfigParams", Absent::skip, field("route", &ConfigRequest::route),
                field("enhancedMode", &ConfigRequest::enhanced_mode), field("enableTun", &ConfigRequest::enable_tun),
                field("servers", &ConfigRequest::servers), field("rulePath", &ConfigRequest::rule_path),
                field("apiServer", &ConfigRequest::api_server));
}

std::string request_text(int nodes) {
  std::string text = R"({"route":1,"enhancedMode":"fake-ip","enableTun":false,"servers":{"test_url":"http://www.gstatic.com/generate_204","labels":[],"nodes":[)";
  for (int i = 0; i < nodes; ++i) {
    if (i > 0) text += ',';
    const std::string n = std::to_string(i);
    text += R"({"id":)" + n + R"(,"available":true,"name":"node-)" + n + R"( \u00e9","nation":"DE","type":"vmess",)" +
            R"("server":"srv)" + n + R"(.example.net","port":443,"cipher":"auto","uuid":"b831381d-6324-4d53-ad4f-8cda48b30811",)" +
            R"("alterId":0,"udp":true,"tls":true,"skip-cert-verify":false,"servername":"sni.example.net","network":"ws",)" +
            R"("alpn":["h2","http/1.1"],"ws-opts":{"path":"/ws?ed=2048","headers":{"Host":"cdn.example.net"},)" +
            R"("max-early-data":"2048","early-data-header-name":"Sec-WebSocket-Protocol"},"sort":)" + n + R"(,"extra":{"tags":[1,2,3]}})";
  }
  text += R"(]},"rulePath":"/tmp/rules/out.yaml","apiServer":"https://api.example.net"})";
  return text;
}

const std::string& request() {
  static const std::string t = request_text(5000);
  return t;
}

void typed_reader(benchmark::State& state) {
  for (auto _ : state) {
    auto read = from_json<ConfigRequest>(request());
    if (!read) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(request().size()));
}
BENCHMARK(typed_reader)->Unit(benchmark::kMillisecond);

void nlohmann_dom_parse(benchmark::State& state) {
  for (auto _ : state) {
    auto dom = nlohmann::json::parse(request());
    benchmark::DoNotOptimize(dom);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(request().size()));
}
BENCHMARK(nlohmann_dom_parse)->Unit(benchmark::kMillisecond);

// Best time of several rounds, in seconds per read.
template <class Fn>
double best_seconds(Fn fn) {
  double best = 1e9;
  for (int round = 0; round < 7; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) fn();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / 5);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double ours = best_seconds([] { benchmark::DoNotOptimize(from_json<ConfigRequest>(request())); });
  const double dom = best_seconds([] { benchmark::DoNotOptimize(nlohmann::json::parse(request())); });
  const double mb = static_cast<double>(request().size()) / 1e6;
  std::printf("document: %.1f MB, 5000 nodes\ntyped reader: %.0f MB/s\nnlohmann::json::parse: %.0f MB/s\nratio: %.2f\n",
              mb, mb / ours, mb / dom, dom / ours);
  return 0;
}

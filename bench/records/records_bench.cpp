// Reading a configuration request of 5,000, 10,000, 20,000 and 50,000 nodes
// with our typed reader, and DOM parses of the 5,000-node text in the same run
// as references: nlohmann::json's, and RapidJSON's (its default in-memory
// DOM, copying the strings, as a program that keeps the document would).
// Prints the ratios (goals: the typed read at least 3 times as fast as
// nlohmann::json's DOM and at least as fast as RapidJSON's) and how the read
// time grows with the node count (goal: from 5,000 to 50,000 nodes at most 12
// times), with the allocator as the shipped client sets it. Each figure is
// the median of many short runs taken in turns with the other benchmarks',
// with the fastest run beside it (the one the machine's other work disturbed
// least).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <rapidjson/document.h>
#include <string>

#include "common/bench_report.h"
#include "platform/allocator.h"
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

constexpr int node_counts[] = {5000, 10000, 20000, 50000};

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

const std::string& request(int nodes) {
  static std::map<int, std::string> texts;
  auto& text = texts[nodes];
  if (text.empty()) text = request_text(nodes);
  return text;
}

void TypedRead(benchmark::State& state) {
  const auto& text = request(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto read = from_json<ConfigRequest>(text);
    if (!read) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void NlohmannDomParse(benchmark::State& state) {
  const auto& text = request(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto dom = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(dom);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void RapidJsonDomParse(benchmark::State& state) {
  const auto& text = request(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::Document dom;
    dom.Parse(text.data(), text.size());
    if (dom.HasParseError()) state.SkipWithError("RapidJSON refused the text");
    benchmark::DoNotOptimize(dom);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(TypedRead)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->Apply(bench::keep_fastest);
BENCHMARK(NlohmannDomParse)->Arg(5000)->Unit(benchmark::kMillisecond)->Apply(bench::keep_fastest);
BENCHMARK(RapidJsonDomParse)->Arg(5000)->Unit(benchmark::kMillisecond)->Apply(bench::keep_fastest);

}  // namespace

int main(int argc, char** argv) {
  // Measured as the client runs: with the allocator's settings it applies at start.
  const bool client_allocator = app::platform::allocator::apply_client_settings();
  bench::KeepingReporter runs;
  const double load_at_start = bench::load_average();
  const std::string load_before = bench::run_all(argc, argv, runs, bench::Order::in_turns);
  const std::string busy = bench::busy_note(load_at_start, bench::load_average());

  // Goals are judged on the median run; the fastest stands beside it.
  const auto median = [&](const std::string& name) { return bench::kept_ms(runs, bench::median(name)); };
  const auto fastest = [&](const std::string& name) { return bench::kept_ms(runs, bench::fastest(name)); };
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\nmachine: %s before, %s after\n", load_before.c_str(), bench::machine_load().c_str());
  std::printf("%s\n", bench::allocator_line(client_allocator, app::platform::allocator::client_settings).c_str());
  std::printf("%s\n", bench::fastest_line().c_str());
  std::printf("nodes    MB    typed read ms: median  fastest   median x of 5,000\n");
  const double first = median("TypedRead/5000");
  for (const int nodes : node_counts) {
    const std::string name = "TypedRead/" + std::to_string(nodes);
    std::printf("%6d  %5.1f  %21.2f  %7.2f   %17.2f\n", nodes, static_cast<double>(request(nodes).size()) / 1e6,
                median(name), fastest(name), ratio(median(name), first));
  }
  std::printf("growth 5,000 -> 50,000 nodes: x%.2f median, x%.2f fastest (goal <= 12, on the median)%s\n",
              ratio(median("TypedRead/50000"), first), ratio(fastest("TypedRead/50000"), fastest("TypedRead/5000")),
              busy.c_str());
  const auto reference = [&](const char* what, const std::string& name, const char* goal) {
    std::printf("%s, 5,000 nodes: %.2f ms median (%.2f fastest); typed read is %.2f times as fast (%.2f fastest; goal %s, "
                "on the median)%s\n",
                what, median(name), fastest(name), ratio(median(name), first),
                ratio(fastest(name), fastest("TypedRead/5000")), goal, busy.c_str());
  };
  reference("nlohmann::json::parse", "NlohmannDomParse/5000", ">= 3");
  reference("RapidJSON Document::Parse", "RapidJsonDomParse/5000", ">= 1");
  return 0;
}

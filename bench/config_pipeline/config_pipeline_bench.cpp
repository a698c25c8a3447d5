// What the program does on a configuration update with 500, 5,000 and 50,000
// nodes: the request's JSON read, the main core's file (with a rule file of
// 3,000 rules read and appended) and the extra core's file, each written to
// its temporary file, synced to disk and renamed into place. Left out: the
// core's own check of each file (a process of the core's) and the reload
// request to a running core. The reference, in the same run, is the JSON read
// of the same request. Where the update's time goes is measured in the same
// run too: the files' texts made in memory (the read, the rule file and the
// YAML writers, no file), and the same bytes written to two files, each synced
// and renamed (the disk's part alone).
// Goals: 5,000 nodes within 40 ms on an idle machine and at most 6 times the
// JSON read; from 5,000 to 50,000 nodes at most 12 times the time, with the
// allocator as the shipped client sets it. Each figure is the median of many
// short runs taken in turns with the other benchmarks' (goals are judged on
// it), with the fastest run, the one the machine's other work disturbed
// least, beside it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "clash/config/manager.h"
#include "clash/config/manager_extra.h"
#include "common/bench_report.h"
#include "platform/allocator.h"
#include "records/json.h"
#include "platform/atomic_file.h"
#include "records/params.h"
#include "records/yaml.h"
#include "runtime/logger.h"

namespace {

using namespace app;
namespace fs = std::filesystem;

constexpr int node_counts[] = {500, 5000, 50000};

const fs::path& work_dir() {
  static const fs::path dir = [] {
    auto made = fs::temp_directory_path() / ("config-pipeline-" + std::to_string(::getpid()));
    fs::create_directories(made);
    return made;
  }();
  return dir;
}

// A rule file of the size services send: domain, address and country rules.
const fs::path& rule_file() {
  static const fs::path path = [] {
    const auto file = work_dir() / "out.yaml";
    std::ofstream out(file);
    out << "rules:\n";
    for (int i = 0; i < 1000; ++i) out << "- DOMAIN-SUFFIX,site" << i << ".example.com,PROXY\n";
    for (int i = 0; i < 1000; ++i) out << "- DOMAIN-KEYWORD,keyword" << i << ",DIRECT\n";
    for (int i = 0; i < 999; ++i) out << "- IP-CIDR," << (i % 223) + 1 << "." << i / 223 << ".0.0/16,DIRECT,no-resolve\n";
    out << "- MATCH,PROXY\n";
    return file;
  }();
  return path;
}

std::string request_text(int count) {
  std::string nodes;
  for (int i = 0; i < count; ++i) {
    if (i) nodes += ',';
    const std::string n = std::to_string(i);
    nodes += R"({"id":)" + n + R"(,"available":true,"name":"node-)" + n + R"(","nation":"JP","type":"vmess","server":"n)" +
             std::to_string(i % 700) +
             R"(.example.net","port":443,"uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","alterId":0,"cipher":"auto",)"
             R"("tls":true,"network":"ws","ws-opts":{"path":"/v","headers":{"Host":"cdn.example.net"}}})";
  }
  return R"({"route":1,"enhancedMode":"fake-ip","enableTun":true,"servers":{"test_url":"http://check.test/204","nodes":[)" +
         nodes + R"(]},"rulePath":")" + rule_file().string() + R"(","apiServer":"https://api.example.com/"})";
}

const std::string& request(int nodes) {
  static std::map<int, std::string> texts;
  auto& text = texts[nodes];
  if (text.empty()) text = request_text(nodes);
  return text;
}

clash::config::files::ConfigTarget target(const std::string& name, std::uint16_t port, const std::string& log) {
  return {{"127.0.0.1:" + std::to_string(port + 1000), "benchSecret0123456789abcdefABCDE", port},
          work_dir() / name,
          [](const fs::path&) -> std::expected<void, std::string> { return {}; },
          []() -> std::expected<bool, std::string> { return false; },
          std::make_shared<std::timed_mutex>(),
          runtime::logger(log).get()};
}

void JsonRead(benchmark::State& state) {
  const auto& text = request(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto params = records::from_json<records::UpdateConfigParams>(text);
    if (!params) state.SkipWithError(params.error().c_str());
    benchmark::DoNotOptimize(params);
  }
}

// The page's request read into the update's inputs, as each timed round does; a request that does
// not read marks the bench failed.
std::optional<clash::config::manager::ConfigInputs> read_inputs(const std::string& text, benchmark::State& state) {
  auto params = records::from_json<records::UpdateConfigParams>(text);
  if (!params) {
    state.SkipWithError(params.error().c_str());
    return std::nullopt;
  }
  return clash::config::manager::inputs_from(std::move(*params));
}

void ConfigUpdate(benchmark::State& state) {
  const auto& text = request(static_cast<int>(state.range(0)));
  const auto main = target("config.yaml", 17890, "app::clash::config::manager");
  const auto extra = target("extra_config.yaml", 17891, "app::clash::config::manager_extra");
  for (auto _ : state) {
    auto inputs = read_inputs(text, state);
    if (!inputs) break;
    if (auto done = clash::config::manager::update_config(*inputs, main, extra); !done) {
      state.SkipWithError(done.error().c_str());
      break;
    }
  }
  state.counters["main_file_bytes"] = static_cast<double>(fs::file_size(main.config_path));
  state.counters["extra_file_bytes"] = static_cast<double>(fs::file_size(extra.config_path));
}

// The two files' texts as the update writes them, made in memory: the read,
// the rule file and the writers, without any file.
void FileTexts(benchmark::State& state) {
  const auto& text = request(static_cast<int>(state.range(0)));
  const auto main = target("config.yaml", 17890, "app::clash::config::manager");
  const auto extra = target("extra_config.yaml", 17891, "app::clash::config::manager_extra");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto inputs = read_inputs(text, state);
    if (!inputs) break;
    const auto& nodes = clash::config::manager::nodes_of(inputs->servers);
    std::string out;
    const auto into_out = [&out](std::string_view piece) { out.append(piece); };
    {
      records::yaml::Writer writer(into_out);
      records::write_config(writer, clash::config::manager::main_config_without_proxies(*inputs, main.info), nodes);
      writer.finish();
    }
    auto rules = clash::config::manager::build_rules(*inputs);
    if (!rules) {
      state.SkipWithError(rules.error().c_str());
      break;
    }
    {
      records::yaml::Writer writer(into_out);
      records::yaml::write(writer, *rules);
      writer.finish();
    }
    {
      records::yaml::Writer writer(into_out);
      records::write_config(writer, clash::config::manager_extra::extra_config_without_proxies(inputs->route, extra.info),
                            nodes);
      writer.finish();
    }
    out.append(records::kExtraCoreRules);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The disk's part alone: as many bytes as the update writes, in two files,
// each written to its temporary, synced and renamed into place.
void DiskWrites(benchmark::State& state) {
  const auto& text = request(static_cast<int>(state.range(0)));
  const auto main = target("config.yaml", 17890, "app::clash::config::manager");
  const auto extra = target("extra_config.yaml", 17891, "app::clash::config::manager_extra");
  {
    auto params = records::from_json<records::UpdateConfigParams>(text);
    if (!params || !clash::config::manager::update_config(clash::config::manager::inputs_from(std::move(*params)), main, extra)) {
      state.SkipWithError("the update that gives the files' sizes failed");
      return;
    }
  }
  const std::string main_bytes(fs::file_size(main.config_path), 'm');
  const std::string extra_bytes(fs::file_size(extra.config_path), 'e');
  const fs::path main_copy = work_dir() / "disk_main.yaml";
  const fs::path extra_copy = work_dir() / "disk_extra.yaml";
  for (auto _ : state) {
    for (const auto& [path, bytes] : {std::pair{&main_copy, &main_bytes}, std::pair{&extra_copy, &extra_bytes}}) {
      auto file = platform::AtomicFile::create(*path, platform::private_file);
      if (!file || !file->write(*bytes) || !file->commit()) {
        state.SkipWithError("a file could not be written");
        return;
      }
    }
  }
}

BENCHMARK(JsonRead)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Apply(bench::keep_fastest);
BENCHMARK(ConfigUpdate)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Apply(bench::keep_fastest);
BENCHMARK(FileTexts)->Arg(5000)->Unit(benchmark::kMillisecond)->Apply(bench::keep_fastest);
BENCHMARK(DiskWrites)->Arg(5000)->Unit(benchmark::kMillisecond)->Apply(bench::keep_fastest);

}  // namespace

int main(int argc, char** argv) {
  // Measured as the client runs: with the allocator's settings it applies at start.
  const bool client_allocator = app::platform::allocator::apply_client_settings();
  bench::KeepingReporter runs;
  const double load_at_start = bench::load_average();
  const std::string load_before = bench::run_all(argc, argv, runs, bench::Order::in_turns);
  const std::string busy = bench::busy_note(load_at_start, bench::load_average());
  std::error_code ignored;
  fs::remove_all(work_dir(), ignored);

  // Goals are judged on the median run; the fastest stands beside it.
  const auto median = [&](const std::string& name) { return bench::kept_ms(runs, bench::median(name)); };
  const auto fastest = [&](const std::string& name) { return bench::kept_ms(runs, bench::fastest(name)); };
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\nmachine: %s before, %s after\n", load_before.c_str(), bench::machine_load().c_str());
  std::printf("%s\n", bench::allocator_line(client_allocator, app::platform::allocator::client_settings).c_str());
  std::printf("%s\n", bench::fastest_line().c_str());
  std::printf("nodes   update ms: median  fastest   JSON read ms: median  fastest   update / read: median  fastest\n");
  for (const int nodes : node_counts) {
    const std::string n = std::to_string(nodes);
    const std::string update = "ConfigUpdate/" + n;
    const std::string read = "JsonRead/" + n;
    std::printf("%6d  %17.2f  %7.2f  %20.2f  %7.2f  %21.2f  %7.2f\n", nodes, median(update), fastest(update),
                median(read), fastest(read), ratio(median(update), median(read)), ratio(fastest(update), fastest(read)));
  }
  const double update = median("ConfigUpdate/5000");
  const double read = median("JsonRead/5000");
  const double texts = median("FileTexts/5000");
  const double disk = median("DiskWrites/5000");
  std::printf("5,000 nodes: %.2f ms median, %.2f fastest (goal < 40 on an idle machine), %.2f times the JSON read "
              "(%.2f fastest; goal <= 6, on the median)%s\n",
              update, fastest("ConfigUpdate/5000"), ratio(update, read),
              ratio(fastest("ConfigUpdate/5000"), fastest("JsonRead/5000")), busy.c_str());
  std::printf("where 5,000 nodes' update goes (medians): JSON read %.2f ms, rule file and YAML writers %.2f ms, "
              "the files on disk (written, synced, renamed) %.2f ms, the rest %.2f ms\n",
              read, texts - read, disk, update - texts - disk);
  std::printf("without the disk's part: %.2f times the JSON read%s\n", ratio(update - disk, read), busy.c_str());
  std::printf("growth 500 -> 5,000 nodes: x%.2f; 5,000 -> 50,000 nodes: x%.2f median, x%.2f fastest (goal <= 12, on "
              "the median)%s\n",
              ratio(update, median("ConfigUpdate/500")), ratio(median("ConfigUpdate/50000"), update),
              ratio(fastest("ConfigUpdate/50000"), fastest("ConfigUpdate/5000")), busy.c_str());
  return 0;
}

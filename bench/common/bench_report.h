#pragma once
// What every benchmark program prints beside its figures: the machine's load
// while it ran, and the figures of its runs kept for ratios against the
// reference measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/allocator.h"

namespace bench {

// The one-minute load average, from /proc/loadavg.
inline double load_average() {
  std::ifstream file("/proc/loadavg");
  double one = 0;
  file >> one;
  return one;
}

// Above this one-minute load the figures of a run are disturbed by the machine's other work.
inline constexpr double busy_load = 2.0;

// "load average 3.12 2.80 2.51 (1, 5, 15 min) on 8 cores", from /proc/loadavg.
inline std::string machine_load() {
  std::ifstream file("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  file >> one >> five >> fifteen;
  char text[128];
  std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f (1, 5, 15 min) on %u cores", one, five, fifteen,
                std::thread::hardware_concurrency());
  return text;
}

// Prints as the console reporter does and keeps each run's figures by name
// (with the prefix given to the next runs, so one name measured twice stays apart).
// A benchmark run with repetitions also keeps its aggregates under their own
// names, such as "Name_median"; its repetitions keep the last one's figures.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  struct Figures {
    double real_seconds = 0;  // per iteration
    double items_per_second = 0;
    std::map<std::string, double> counters;
  };

  void set_prefix(std::string prefix) { prefix_ = std::move(prefix); }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      Figures figures;
      figures.real_seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& [name, counter] : run.counters) figures.counters[name] = counter.value;
      if (auto items = run.counters.find("items_per_second"); items != run.counters.end())
        figures.items_per_second = items->second.value;
      runs_[prefix_ + run.benchmark_name()] = figures;
    }
  }

  // The figures of a run, or none when it did not run or failed.
  const Figures* find(const std::string& name) const {
    const auto found = runs_.find(name);
    return found == runs_.end() ? nullptr : &found->second;
  }

 private:
  std::string prefix_;
  std::map<std::string, Figures> runs_;
};

// The allocator's settings a program runs with, as a line for its report.
inline std::string allocator_line(bool client_settings_applied, const app::platform::allocator::Settings& settings) {
  char text[200];
  if (!client_settings_applied) return "allocator: the C library's defaults (the client's settings were refused)";
  std::snprintf(text, sizeof text,
                "allocator: as the client sets it (mapped from %zu MiB, heap trimmed past %zu MiB free, %d shared heap%s)",
                settings.mmap_threshold >> 20, settings.trim_threshold >> 20, settings.arena_count,
                settings.arena_count == 1 ? "" : "s");
  return text;
}

// Repetitions taken in turns: each benchmark is measured in many short runs,
// and the runs of all of them go in a shuffled order. A busy spell of the
// machine then falls on every benchmark alike instead of on the one that ran
// through it (runs in blocks moved a ratio by half either way). Two figures
// are kept of each: the median run, what a user meets and what goals are
// judged on, and the fastest run, the one the machine's other work disturbed
// least, printed beside it.
inline constexpr int fastest_of = 30;
inline constexpr double run_seconds = 0.05;  // at least; a longer call is one run
inline double minimum(const std::vector<double>& values) {
  double least = values.empty() ? 0 : values.front();
  for (const double v : values) least = v < least ? v : least;
  return least;
}
inline void keep_fastest(benchmark::internal::Benchmark* b) {
  b->Repetitions(fastest_of)->MinTime(run_seconds)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
}
// The names under which the fastest and the median of a benchmark's repetitions are kept.
inline std::string aggregate(const std::string& name, std::string_view statistic) {
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "/min_time:%0.3f/repeats:%d_", run_seconds, fastest_of);
  return name + suffix + std::string(statistic);
}
inline std::string fastest(const std::string& name) { return aggregate(name, "min"); }
inline std::string median(const std::string& name) { return aggregate(name, "median"); }
// How the figures were taken, for the report.
inline std::string fastest_line() {
  char text[160];
  std::snprintf(text, sizeof text,
                "median and fastest of %d runs (%.2f s or one call each) per benchmark, the runs in a shuffled order; "
                "goals are judged on the median",
                fastest_of, run_seconds);
  return text;
}

// Milliseconds per iteration of a kept figure (0 when it did not run).
inline double kept_ms(const KeepingReporter& runs, const std::string& name) {
  const auto* figures = runs.find(name);
  return figures ? figures->real_seconds * 1e3 : 0.0;
}

// Appended to a figure measured while the machine was busy: which load, and that it is disturbed.
inline std::string busy_note(double load_before, double load_after) {
  const double load = load_before > load_after ? load_before : load_after;
  if (load <= busy_load) return "";
  char text[96];
  std::snprintf(text, sizeof text, " [load %.2f > %.0f while measured: disturbed]", load, busy_load);
  return text;
}

enum class Order { as_registered, in_turns };

// Runs every benchmark of the program (as its command line picks them) into
// runs; returns the machine's load from before they ran. In turns, the
// repetitions of all benchmarks are shuffled together unless the command line
// decides the order itself.
inline std::string run_all(int argc, char** argv, KeepingReporter& runs, Order order = Order::as_registered) {
  constexpr std::string_view shuffle_flag = "--benchmark_enable_random_interleaving";
  std::vector<char*> args(argv, argv + argc);
  const bool order_given =
      std::any_of(args.begin(), args.end(), [&](const char* arg) { return std::string_view(arg).starts_with(shuffle_flag); });
  std::string shuffle = std::string(shuffle_flag) + "=true";
  if (order == Order::in_turns && !order_given) args.insert(args.begin() + (args.empty() ? 0 : 1), shuffle.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  std::string load_before = machine_load();
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();
  return load_before;
}

}  // namespace bench

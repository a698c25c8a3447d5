#pragma once
// What every benchmark program prints beside its figures: the machine's load
// while it ran, and the figures of its runs kept for ratios against the
// reference measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/allocator.h"

namespace bench {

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

// Repetitions whose fastest run is the figure: on a machine busy with other
// work the fastest of a few runs is the one least disturbed, so ratios of
// fastest runs compare the code rather than the load.
inline constexpr int fastest_of = 5;
inline double minimum(const std::vector<double>& values) {
  double least = values.empty() ? 0 : values.front();
  for (const double v : values) least = v < least ? v : least;
  return least;
}
inline void keep_fastest(benchmark::internal::Benchmark* b) {
  b->Repetitions(fastest_of)->ComputeStatistics("min", minimum)->ReportAggregatesOnly(true);
}
// The name under which the fastest of a benchmark's repetitions is kept.
inline std::string fastest(const std::string& name) {
  return name + "/repeats:" + std::to_string(fastest_of) + "_min";
}

// Runs every benchmark of the program (as its command line picks them) into
// runs; returns the machine's load from before they ran.
inline std::string run_all(int& argc, char** argv, KeepingReporter& runs) {
  benchmark::Initialize(&argc, argv);
  std::string load_before = machine_load();
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();
  return load_before;
}

}  // namespace bench

// Cost of handing work to the worker pool and waiting for it.
#include <benchmark/benchmark.h>

#include <latch>

#include "runtime/pools.h"

static void SpawnBatch(benchmark::State& state) {
  const auto batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::latch done(batch);
    for (int i = 0; i < batch; ++i) app::runtime::spawn([&] { done.count_down(); });
    done.wait();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(SpawnBatch)->Arg(1)->Arg(1000);

BENCHMARK_MAIN();

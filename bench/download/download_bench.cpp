// A 200 MB download over loopback with its SHA-256 check, timed side by side
// with `curl -o` followed by `sha256sum` of the same body from the same server.
// The counter "ratio" is our time over the pair's (goal: at most 1.0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/download/download.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "utils/crypto.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t body_bytes = 200 * 1024 * 1024;

std::string make_body() {
  std::string body(body_bytes, '\0');
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  for (std::size_t i = 0; i < body.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(body.data() + i, &state, std::min<std::size_t>(8, body.size() - i));
  }
  return body;
}

void DownloadWithDigestAgainstCurlAndSha256sum(benchmark::State& state) {
  static const std::string body = make_body();
  static const std::string digest = [] {
    app::utils::crypto::Sha256 hasher;
    hasher.update(body);
    return app::utils::crypto::to_hex(hasher.finish());
  }();
  app::support::LoopbackServer server(
      [](const app::support::LoopbackServer::Request&) {
        return app::support::LoopbackServer::Reply::sharing(body);
      });
  app::support::TempDir dir;
  app::core::download::DownloadOptions options;
  options.allowed_roots = {dir.path()};
  const fs::path ours = dir.path() / "ours.bin";
  const fs::path theirs = dir.path() / "theirs.bin";
  const std::string pair = "curl -s --noproxy '*' -o '" + theirs.string() + "' '" + server.url("/file") +
                           "' && sha256sum '" + theirs.string() + "' > /dev/null";

  double ours_total = 0;
  double pair_total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto done = app::core::download::download_file({.url = server.url("/file"), .sha256 = digest, .path = ours.string()}, nullptr, options);
    const auto middle = Clock::now();
    if (!done) {
      state.SkipWithError(done.error().c_str());
      return;
    }
    if (std::system(pair.c_str()) != 0) {
      state.SkipWithError("curl or sha256sum failed");
      return;
    }
    const auto end = Clock::now();
    const double ours_seconds = std::chrono::duration<double>(middle - start).count();
    ours_total += ours_seconds;
    pair_total += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(ours_seconds);
    fs::remove(ours);
    fs::remove(theirs);
  }
  state.counters["ours_s"] = benchmark::Counter(ours_total, benchmark::Counter::kAvgIterations);
  state.counters["pair_s"] = benchmark::Counter(pair_total, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = ours_total / pair_total;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body_bytes));
}

BENCHMARK(DownloadWithDigestAgainstCurlAndSha256sum)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

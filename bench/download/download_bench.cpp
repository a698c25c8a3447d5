// A 200 MB download over loopback with its SHA-256 check, timed side by side
// with what the same work takes with the standard tools, from the same
// server: `curl -o`, then `openssl dgst -sha256` (the same SHA-256 code we
// use), then `sync` of the file (ours puts the file on the disk before it
// renames it). The counter "ratio" is our time over the tools' (goal: at most 0.7).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/bench_report.h"
#include "core/download/download.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "utils/crypto.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Builds one fixed body in memory, serves it from a loopback server in this process, and fetches
// it twice per iteration: first through download_file, then through a shell command line. The
// reporter keeps the totals as counters, and main finds them again by the benchmark's full name
// for its closing line. A failed step ends the benchmark early, and that closing line is then not
// printed.
constexpr std::size_t body_bytes = 200 * 1024 * 1024;

std::string make_body() {
  std::string body(body_bytes, '\0');
  // The start value must not be zero: the shifts and xors below would then yield zeros forever.
  // Being fixed, it gives the same bytes in every run.
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  for (std::size_t i = 0; i < body.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Each step fills eight bytes; 209,715,200 bytes take 26,214,400 steps. The min keeps the copy
    // inside the body if its size stops being a multiple of eight.
    std::memcpy(body.data() + i, &state, std::min<std::size_t>(8, body.size() - i));
  }
  return body;
}

void DownloadWithDigestAgainstCurlOpensslAndSync(benchmark::State& state) {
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
  const std::string file = "'" + theirs.string() + "'";
  // Joined with &&, so a failure of any of the three gives a non-zero status. The --noproxy option
  // keeps a proxy set in the environment out of the loopback transfer.
  const std::string tools = "curl -s --noproxy '*' -o " + file + " '" + server.url("/file") +
                            "' && openssl dgst -sha256 " + file + " > /dev/null && sync " + file;

  double ours_total = 0;
  double tools_total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto done = app::core::download::download_file({.url = server.url("/file"), .sha256 = digest, .path = ours.string()}, nullptr, options);
    const auto middle = Clock::now();
    if (!done) {
      state.SkipWithError(done.error().c_str());
      return;
    }
    if (std::system(tools.c_str()) != 0) {
      state.SkipWithError("curl, openssl or sync failed");
      return;
    }
    const auto end = Clock::now();
    const double ours_seconds = std::chrono::duration<double>(middle - start).count();
    ours_total += ours_seconds;
    tools_total += std::chrono::duration<double>(end - middle).count();
    // Only our time becomes the benchmark's own time; the tools' time, shell start included, shows
    // up in the counters alone.
    state.SetIterationTime(ours_seconds);
    fs::remove(ours);
    fs::remove(theirs);
  }
  // Divided by the iterations when reported: 4 s in total over 5 iterations shows as 0.8 s. The
  // ratio below is taken from the totals and needs no such division.
  state.counters["ours_s"] = benchmark::Counter(ours_total, benchmark::Counter::kAvgIterations);
  state.counters["tools_s"] = benchmark::Counter(tools_total, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = ours_total / tools_total;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body_bytes));
}

BENCHMARK(DownloadWithDigestAgainstCurlOpensslAndSync)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepingReporter runs;
  const double load_at_start = bench::load_average();
  const std::string load_before = bench::run_all(argc, argv, runs);
  std::printf("\nmachine: %s before, %s after\n", load_before.c_str(), bench::machine_load().c_str());
  // The name carries the iteration count and the manual timing, so it must change together with
  // the registration above.
  if (const auto* run = runs.find("DownloadWithDigestAgainstCurlOpensslAndSync/iterations:5/manual_time")) {
    std::printf("200 MB with its SHA-256: ours %.0f ms, curl + openssl dgst + sync %.0f ms, ratio %.2f (goal <= 0.7)%s\n",
                run->counters.at("ours_s") * 1e3, run->counters.at("tools_s") * 1e3, run->counters.at("ratio"),
                bench::busy_note(load_at_start, bench::load_average()).c_str());
  }
  return 0;
}

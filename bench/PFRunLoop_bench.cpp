// Cost of the main run loop's block queue against a bare Asio io_context
// running the same lambdas: post N blocks, then run them all.
#include <benchmark/benchmark.h>

#include <asio.hpp>
#include <chrono>
#include <cstdio>

#include "platform/foundation/PFRunLoop.h"

namespace {
constexpr int kBlocks = 10000;

// One round of N posts and their runs, in seconds.
double runLoopRound(int& sink) {
  auto& loop = PFRunLoop::main();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBlocks; ++i) loop.performBlock([&sink] { ++sink; });
  loop.runPending();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double asioRound(asio::io_context& io, int& sink) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBlocks; ++i) asio::post(io, [&sink] { ++sink; });
  io.poll();
  io.restart();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PFRunLoopPerformBlock(benchmark::State& state) {
  int sink = 0;
  for (auto _ : state) runLoopRound(sink);
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_PFRunLoopPerformBlock)->Unit(benchmark::kMicrosecond);

void BM_AsioPost(benchmark::State& state) {
  asio::io_context io{1};
  int sink = 0;
  for (auto _ : state) asioRound(io, sink);
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_AsioPost)->Unit(benchmark::kMicrosecond);

// Both in one run, interleaved so that both see the same machine load; the
// counter "ratio" is run-loop time over Asio time (the goal is at most 2).
void BM_PFRunLoopOverAsio(benchmark::State& state) {
  asio::io_context io{1};
  int sink = 0;
  double loopSeconds = 0, asioSeconds = 0;
  for (auto _ : state) {
    loopSeconds += runLoopRound(sink);
    asioSeconds += asioRound(io, sink);
  }
  benchmark::DoNotOptimize(sink);
  const double ratio = asioSeconds > 0 ? loopSeconds / asioSeconds : 0;
  state.counters["ratio"] = ratio;
  std::printf("PFRunLoop/Asio time ratio for %d blocks: %.2f\n", kBlocks, ratio);
}
BENCHMARK(BM_PFRunLoopOverAsio)->Unit(benchmark::kMillisecond)->Iterations(200);
}  // namespace

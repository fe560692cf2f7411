// A value through map, filter and sink on a subject, against calling the same
// three functions directly. Items per second is values per second; the ratio
// of the two is the cost of the pipeline per value.

#include <benchmark/benchmark.h>

#include "platform/publish/Publish.h"

namespace {
const auto kMap = [](int v) { return v * 3 + 1; };
const auto kFilter = [](int v) { return (v & 1) == 0; };

void Publish_SubjectMapFilterSink(benchmark::State& state) {
  pub::PassthroughSubject<int> subject;
  long long sum = 0;
  auto token = subject.map(kMap).filter(kFilter).sink([&sum](int v) { sum += v; });
  int i = 0;
  for (auto _ : state) {
    subject.send(i++);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Publish_SubjectMapFilterSink);

void Publish_DirectCalls(benchmark::State& state) {
  long long sum = 0;
  auto sinkFn = [&sum](int v) { sum += v; };
  int i = 0;
  for (auto _ : state) {
    int v = i++;
    benchmark::DoNotOptimize(v);
    const int mapped = kMap(v);
    if (kFilter(mapped)) sinkFn(mapped);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Publish_DirectCalls);

// The same three functions behind std::function, as a hand-written callback
// chain would hold them.
void Publish_DirectStdFunctionCalls(benchmark::State& state) {
  long long sum = 0;
  std::function<int(int)> map = kMap;
  std::function<bool(int)> filter = kFilter;
  std::function<void(int)> sinkFn = [&sum](int v) { sum += v; };
  int i = 0;
  for (auto _ : state) {
    int v = i++;
    benchmark::DoNotOptimize(v);
    const int mapped = map(v);
    if (filter(mapped)) sinkFn(mapped);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Publish_DirectStdFunctionCalls);
}  // namespace

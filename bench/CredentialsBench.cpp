// Hash throughput (ripemd160 over large files) and the cost of one login digest.
#include <benchmark/benchmark.h>

#include <string>

#include "credentials/LoginDigest.h"
#include "credentials/Ripemd160.h"

using namespace kestrune;

namespace {

void BM_Ripemd160(benchmark::State& state) {
  const std::string data(std::size_t(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(Ripemd160::Hash(data));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Ripemd160)->Arg(64)->Arg(1 << 20);

void BM_MakeLoginDigest(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MakeLoginDigest("operator", "Tape-Deck 7"));
}
BENCHMARK(BM_MakeLoginDigest);

}  // namespace

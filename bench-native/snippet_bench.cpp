// The text builders against what the platform itself costs for the same
// result: one allocation of the final length plus a memcpy of the same
// bytes. Every call is also checked to allocate exactly once (the result).
#include "bench-native/counting_allocator.h"
#include "snippet/snippet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace lettrimo {
namespace {

bool g_check_failed = false;

void Fail(benchmark::State& state, const std::string& why) {
  g_check_failed = true;
  std::fprintf(stderr, "CHECK FAILED: %s\n", why.c_str());
  state.SkipWithError(why.c_str());
}

// Heap allocations a result of this length needs: none while it fits the
// string's own small buffer, one otherwise.
std::uint64_t AllocationsFor(std::size_t length) { return length > Text().capacity() ? 1 : 0; }

// Records the allocations of the timed loop and fails the run unless every
// call made exactly `per_call`.
class AllocationCheck {
 public:
  explicit AllocationCheck(benchmark::State& state)
      : state_(state), start_(bench::CountedAllocations()) {}
  void Expect(std::uint64_t per_call) {
    const std::uint64_t made = bench::CountedAllocations() - start_;
    const auto calls = static_cast<std::uint64_t>(state_.iterations());
    state_.counters["allocs_per_call"] = static_cast<double>(made) / static_cast<double>(calls);
    if (made != per_call * calls)
      Fail(state_, std::to_string(made) + " heap allocations in " + std::to_string(calls) +
                       " calls; expected " + std::to_string(per_call) + " per call");
  }

 private:
  benchmark::State& state_;
  std::uint64_t start_;
};

const Text kName = u"string";

// Typed text: words and CR LF line breaks, exactly `length` characters.
Text MakeMessage(std::size_t length) {
  static const Text kLine =
      u"The quick brown fox jumps over the lazy dog, \"quoted\" 0123456789.\r\n";
  Text text;
  text.reserve(length);
  while (text.size() < length) text.append(kLine, 0, std::min(kLine.size(), length - text.size()));
  return text;
}

std::int32_t CountOf(const Text& message) { return static_cast<std::int32_t>(message.size()); }

// The same final text, written without the builder, so that the limit copies
// exactly the bytes the builder produces.
Text ExpectedSnippet(const Text& message) {
  const Text digits = [&] {
    const std::string d = std::to_string(message.size());
    return Text(d.begin(), d.end());
  }();
  return u"new " + kName + u"[" + digits + u"];\r\nformat(" + kName + u", sizeof(" + kName +
         u"), \"" + message + u"\");";
}

void BM_BuildSnippet(benchmark::State& state) {
  const Text message = MakeMessage(static_cast<std::size_t>(state.range(0)));
  const std::int32_t count = CountOf(message);
  const Text expected = ExpectedSnippet(message);
  if (BuildSnippet(kName, count, message) != expected) return Fail(state, "wrong snippet");

  AllocationCheck allocations(state);
  for (auto _ : state) {
    Text snippet = BuildSnippet(kName, count, message);
    benchmark::DoNotOptimize(snippet.data());
    benchmark::ClobberMemory();
  }
  allocations.Expect(AllocationsFor(expected.size()));
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(expected.size() * sizeof(char16_t)));
}

// One allocation as large as the string's (room for its terminator too) and
// one memcpy of the final text's bytes: what no builder can go below.
void CopyLimit(benchmark::State& state, const Text& result, bool zero_fill) {
  const std::size_t length = result.size();
  AllocationCheck allocations(state);
  for (auto _ : state) {
    auto* buffer = new char16_t[length + 1];
    // The zero fill that std::string::resize does before the text is written.
    if (zero_fill) std::memset(buffer, 0, (length + 1) * sizeof(char16_t));
    std::memcpy(buffer, result.data(), length * sizeof(char16_t));
    buffer[length] = u'\0';
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
    delete[] buffer;
  }
  allocations.Expect(1);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(length * sizeof(char16_t)));
}

void BM_SnippetLimit(benchmark::State& state) {
  CopyLimit(state, ExpectedSnippet(MakeMessage(static_cast<std::size_t>(state.range(0)))), false);
}

void BM_SnippetLimitZeroFilled(benchmark::State& state) {
  CopyLimit(state, ExpectedSnippet(MakeMessage(static_cast<std::size_t>(state.range(0)))), true);
}

void BM_CounterCaption(benchmark::State& state) {
  const auto count = static_cast<std::int32_t>(state.range(0));
  const std::string digits = std::to_string(count);
  const Text expected = u"Characters: " + Text(digits.begin(), digits.end());
  if (CounterCaption(count) != expected) return Fail(state, "wrong caption");

  AllocationCheck allocations(state);
  for (auto _ : state) {
    Text caption = CounterCaption(count);
    benchmark::DoNotOptimize(caption.data());
    benchmark::ClobberMemory();
  }
  allocations.Expect(AllocationsFor(expected.size()));
}

void BM_CaptionLimit(benchmark::State& state) {
  const std::string digits = std::to_string(state.range(0));
  CopyLimit(state, u"Characters: " + Text(digits.begin(), digits.end()), false);
}

// Message lengths in characters (UTF-16 code units, two bytes each):
// 10, 1 Ki, 100 Ki, 1 Mi, 10 Mi. The count passed is the message length.
constexpr std::int64_t kSizes[] = {10, 1 << 10, 100 << 10, 1 << 20, 10 << 20};
constexpr std::int64_t kCounts[] = {0, 9, 2147483647};

void SnippetSizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t size : kSizes) b->Arg(size);
}
void CaptionCounts(benchmark::internal::Benchmark* b) {
  for (std::int64_t count : kCounts) b->Arg(count);
}

BENCHMARK(BM_BuildSnippet)->Apply(SnippetSizes);
BENCHMARK(BM_SnippetLimit)->Apply(SnippetSizes);
BENCHMARK(BM_SnippetLimitZeroFilled)->Apply(SnippetSizes);
BENCHMARK(BM_CounterCaption)->Apply(CaptionCounts);
BENCHMARK(BM_CaptionLimit)->Apply(CaptionCounts);

// ---------------------------------------------------------------------------
// Ratios: the console output as usual, then each builder row against its
// limit, from the median when the run has repetitions.

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      Row& row = rows_[run.run_name.function_name + "/" + run.run_name.args];
      // A median replaces the single repetitions; lone runs average.
      if (aggregate) {
        row = Row{run.GetAdjustedCPUTime(), 1, true};
      } else if (!row.median) {
        row.ns = (row.ns * row.n + run.GetAdjustedCPUTime()) / (row.n + 1);
        ++row.n;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\nBuildSnippet against the limit (one allocation + memcpy of the same bytes),\n"
        "CPU ns per call; goal: <= 1.3x at 100 Ki characters and more\n");
    std::printf("%12s %14s %14s %8s %16s %8s\n", "message", "BuildSnippet", "limit", "ratio",
                "limit+zero fill", "goal");
    for (std::int64_t size : kSizes) {
      const std::string arg = std::to_string(size);
      const double built = Ns("BM_BuildSnippet/" + arg);
      const double limit = Ns("BM_SnippetLimit/" + arg);
      const double filled = Ns("BM_SnippetLimitZeroFilled/" + arg);
      if (built <= 0 || limit <= 0) continue;
      const double ratio = built / limit;
      const char* goal = size < (100 << 10) ? "-" : ratio <= 1.3 ? "met" : "MISSED";
      std::printf("%12s %14.0f %14.0f %7.2fx %15.2fx %8s\n", Chars(size).c_str(), built, limit,
                  ratio, filled > 0 ? filled / limit : 0.0, goal);
    }
    std::printf("\nCounterCaption against the limit, CPU ns per call\n");
    std::printf("%12s %14s %14s %8s\n", "count", "CounterCaption", "limit", "ratio");
    for (std::int64_t count : kCounts) {
      const std::string arg = std::to_string(count);
      const double built = Ns("BM_CounterCaption/" + arg);
      const double limit = Ns("BM_CaptionLimit/" + arg);
      if (built <= 0 || limit <= 0) continue;
      std::printf("%12s %14.1f %14.1f %7.2fx\n", arg.c_str(), built, limit, built / limit);
    }
    std::fflush(stdout);
  }

 private:
  struct Row {
    double ns = 0;
    int n = 0;
    bool median = false;
  };
  double Ns(const std::string& key) const {
    auto it = rows_.find(key);
    return it == rows_.end() ? 0.0 : it->second.ns;
  }
  static std::string Chars(std::int64_t size) {
    if (size >= (1 << 20)) return std::to_string(size >> 20) + " Mi";
    if (size >= (1 << 10)) return std::to_string(size >> 10) + " Ki";
    return std::to_string(size);
  }
  std::map<std::string, Row> rows_;
};

}  // namespace
}  // namespace lettrimo

int main(int argc, char** argv) {
  // A counter that misses allocations would pass every check below.
  const std::uint64_t before = lettrimo::bench::CountedAllocations();
  delete new int(0);
  delete new std::string(64, 'x');
  if (lettrimo::bench::CountedAllocations() - before != 3) {
    std::fprintf(stderr, "the counting allocator is not in effect\n");
    return 2;
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  lettrimo::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return lettrimo::g_check_failed ? 1 : 0;
}

// Function-level benchmarks of the hot paths over large rosters: the file
// reader, the row formatter, the file writer, the sort comparisons and the
// match rule. Regressions show up here before they show up in make bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "find_edit.h"
#include "ordering.h"
#include "roster_format.h"
#include "student.h"

namespace {

// A deterministic roster of n students in the file layout.
std::string RosterText(std::size_t n) {
  std::string text;
  AppendRosterHeader(text);
  unsigned seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  const char* names[] = {
      "Alice", "Bob", "WangXiaoming", "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E", "Li", "Maximilian"};
  for (std::size_t i = 0; i < n; ++i) {
    AppendRosterRecord(
        text,
        Student("S" + std::to_string(1000000 + i), names[next() % 6], next() % 2 ? 'M' : 'F',
                std::to_string(13000000000ULL + next()), "wx_" + std::to_string(next() % 100000),
                "D" + std::to_string(next() % 30) + "-" + std::to_string(100 + next() % 500),
                (next() % 1001) / 10.0));
  }
  return text;
}

constexpr std::size_t kStudents = 100000;

void BM_ReadRoster(benchmark::State& state) {
  const std::string text = RosterText(kStudents);
  for (auto _ : state) benchmark::DoNotOptimize(ReadRoster(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadRoster)->Unit(benchmark::kMillisecond);

void BM_ListingRows(benchmark::State& state) {
  const Roster roster = ReadRoster(RosterText(kStudents));
  std::string rows;
  for (auto _ : state) {
    rows.clear();
    for (const StudentView& stu : roster) AppendListingRow(rows, stu);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * roster.size()));
}
BENCHMARK(BM_ListingRows)->Unit(benchmark::kMillisecond);

void BM_RosterRecords(benchmark::State& state) {
  const Roster roster = ReadRoster(RosterText(kStudents));
  std::string lines;
  for (auto _ : state) {
    lines.clear();
    for (const StudentView& stu : roster) AppendRosterRecord(lines, stu);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * roster.size()));
}
BENCHMARK(BM_RosterRecords)->Unit(benchmark::kMillisecond);

void BM_CompareNames(benchmark::State& state) {
  const Roster roster = ReadRoster(RosterText(kStudents));
  for (auto _ : state) {
    std::size_t less = 0;
    for (std::size_t i = 1; i < roster.size(); ++i)
      less += ComStuName_Asc(roster[i - 1], roster[i]);
    benchmark::DoNotOptimize(less);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * roster.size()));
}
BENCHMARK(BM_CompareNames)->Unit(benchmark::kMillisecond);

void BM_MatchRule(benchmark::State& state) {
  const Roster roster = ReadRoster(RosterText(kStudents));
  const Query query("wangxiaoming");
  for (auto _ : state) {
    int hits = 0;
    for (const StudentView& stu : roster) hits += CountHits(query, stu);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * roster.size()));
}
BENCHMARK(BM_MatchRule)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

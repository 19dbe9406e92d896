// Function-level benchmarks of the hot paths over large rosters: the file
// reader, the row formatter, the file writer, the sort comparisons and the
// match rule. Regressions show up here before they show up in make bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/queries.h"
#include "core/sort_keys.h"
#include "core/student.h"
#include "formats/roster_format.h"

namespace {

// Names of a roster that is mostly ASCII, with one Chinese name.
const std::vector<std::string> kMostlyAsciiNames = {
    "Alice", "Bob", "WangXiaoming", "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E", "Li", "Maximilian"};

// Names of a roster where every name needs the width table: Chinese, Arabic
// with harakat, Hindi with vowel signs, Korean, accented Latin, an emoji.
const std::vector<std::string> kNonAsciiNames = {
    "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E",
    "\xD9\x85\xD9\x8F\xD8\xAD\xD9\x8E\xD9\x85\xD9\x91\xD9\x8E\xD8\xAF",
    "\xE0\xA4\xB8\xE0\xA5\x81\xE0\xA4\xB0\xE0\xA5\x87\xE0\xA4\xB6",
    "\xEA\xB9\x80\xEB\xAF\xBC\xEC\xA4\x80",
    "Jos\xC3\xA9",
    "Mia\xF0\x9F\x9A\x80"};

// A deterministic roster of n students in the file layout.
std::string RosterText(std::size_t n, const std::vector<std::string>& names = kMostlyAsciiNames) {
  std::string text;
  AppendRosterHeader(text);
  unsigned seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (std::size_t i = 0; i < n; ++i) {
    AppendRosterRecord(
        text, Student("S" + std::to_string(1000000 + i), names[next() % names.size()],
                      next() % 2 ? 'M' : 'F', std::to_string(13000000000ULL + next()),
                      "wx_" + std::to_string(next() % 100000),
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

// Times writing every student of the roster with append, a row or a line
// each, into one growing text, as a listing's or a save's pieces are.
template <typename Append>
void TimeRows(benchmark::State& state, const Roster& roster, Append append) {
  TextBuffer text;
  for (auto _ : state) {
    text.clear();
    for (const StudentView& stu : roster) append(text, stu);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * roster.size()));
}

void BM_ListingRows(benchmark::State& state) {
  TimeRows(state, ReadRoster(RosterText(kStudents)),
           [](TextBuffer& out, const StudentView& stu) { AppendListingRow(out, stu); });
}
BENCHMARK(BM_ListingRows)->Unit(benchmark::kMillisecond);

void BM_ListingRowsNonAscii(benchmark::State& state) {
  TimeRows(state, ReadRoster(RosterText(kStudents, kNonAsciiNames)),
           [](TextBuffer& out, const StudentView& stu) { AppendListingRow(out, stu); });
}
BENCHMARK(BM_ListingRowsNonAscii)->Unit(benchmark::kMillisecond);

// Rows for a terminal, where control characters are shown.
void BM_ListingRowsOnTerminal(benchmark::State& state) {
  TimeRows(state, ReadRoster(RosterText(kStudents)), [](TextBuffer& out, const StudentView& stu) {
    AppendListingRow(out, stu, ControlBytes::Shown);
  });
}
BENCHMARK(BM_ListingRowsOnTerminal)->Unit(benchmark::kMillisecond);

void BM_RosterRecords(benchmark::State& state) {
  TimeRows(state, ReadRoster(RosterText(kStudents)),
           [](TextBuffer& out, const StudentView& stu) { AppendRosterRecord(out, stu); });
}
BENCHMARK(BM_RosterRecords)->Unit(benchmark::kMillisecond);

void BM_CompareNames(benchmark::State& state) {
  const Roster roster = ReadRoster(RosterText(kStudents));
  for (auto _ : state) {
    std::size_t less = 0;
    for (std::size_t i = 1; i < roster.size(); ++i)
      less += kSortKeys[1].ascending(roster[i - 1], roster[i]);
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

#include "ordering.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <span>
#include <vector>

#include "console.h"
#include "interrupt.h"
#include "messages.h"
#include "progress.h"
#include "roster.h"
#include "roster_file.h"
#include "text.h"
#include "core/work_pool.h"

namespace {

signed char GenderCode(const StudentView& stu) {
  return static_cast<signed char>(stu.getGender());
}

}  // namespace

// Text views compare their bytes as unsigned values, as the text keys need.
bool ComStuNo_Asc(const StudentView& a, const StudentView& b) {
  return a.getNo() < b.getNo();
}
bool ComStuNo_Desc(const StudentView& a, const StudentView& b) {
  return b.getNo() < a.getNo();
}
bool ComStuName_Asc(const StudentView& a, const StudentView& b) {
  return a.getName() < b.getName();
}
bool ComStuName_Desc(const StudentView& a, const StudentView& b) {
  return b.getName() < a.getName();
}
bool ComStuGender_Asc(const StudentView& a, const StudentView& b) {
  return GenderCode(a) < GenderCode(b);
}
bool ComStuGender_Desc(const StudentView& a, const StudentView& b) {
  return GenderCode(b) < GenderCode(a);
}
bool ComStuPhone_Asc(const StudentView& a, const StudentView& b) {
  return a.getPhone() < b.getPhone();
}
bool ComStuPhone_Desc(const StudentView& a, const StudentView& b) {
  return b.getPhone() < a.getPhone();
}
bool ComStuWechat_Asc(const StudentView& a, const StudentView& b) {
  return a.getWechat() < b.getWechat();
}
bool ComStuWechat_Desc(const StudentView& a, const StudentView& b) {
  return b.getWechat() < a.getWechat();
}
bool ComStuDormitory_Asc(const StudentView& a, const StudentView& b) {
  return a.getDormitory() < b.getDormitory();
}
bool ComStuDormitory_Desc(const StudentView& a, const StudentView& b) {
  return b.getDormitory() < a.getDormitory();
}
bool ComStuScore_Asc(const StudentView& a, const StudentView& b) {
  return a.getScore() < b.getScore();
}
bool ComStuScore_Desc(const StudentView& a, const StudentView& b) {
  return b.getScore() < a.getScore();
}

namespace {

using Comparison = bool (*)(const StudentView&, const StudentView&);

// The start of a key as numbers that order as the key does: twelve bytes of
// a text, or a whole gender or score.
struct Prefix {
  std::uint64_t high;
  std::uint32_t low;
  bool wholeKey;  // the prefix holds the whole key: equal prefixes are equal keys
};
using PrefixOf = Prefix (*)(const StudentView&);

// The first twelve bytes of a text, shorter texts padded with zero bytes:
// equal prefixes leave the order to the full comparison.
template <std::string_view (StudentView::*Text)() const>
Prefix TextPrefix(const StudentView& stu) {
  const std::string_view text = (stu.*Text)();
  unsigned char bytes[12] = {};
  std::memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes));
  // A zero byte inside the text would look like padding.
  Prefix prefix{0, 0, text.size() <= 12 && std::memchr(text.data(), 0, text.size()) == nullptr};
  for (std::size_t i = 0; i < 8; ++i) prefix.high = (prefix.high << 8) | bytes[i];
  for (std::size_t i = 8; i < 12; ++i) prefix.low = (prefix.low << 8) | bytes[i];
  return prefix;
}

Prefix GenderPrefix(const StudentView& stu) {
  return {static_cast<std::uint64_t>(GenderCode(stu) + 128), 0, true};
}

// A score's bits rearranged so that they order as the numbers do.
Prefix ScorePrefix(const StudentView& stu) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(stu.getScore());
  return {(bits >> 63) ? ~bits : bits | (1ULL << 63), 0, true};
}

struct SortCommand {
  const char* intro;
  Comparison ascending;
  Comparison descending;
  PrefixOf prefix;
  ProgressTask task;
};

// One student in the sort: its key's prefix and its position in the roster,
// whose top bit tells that the prefix is the whole key.
struct Entry {
  std::uint64_t high;
  std::uint32_t low;
  std::uint32_t position;
};
constexpr std::uint32_t kWholeKey = 1u << 31;

std::uint32_t PositionOf(const Entry& entry) {
  return entry.position & ~kWholeKey;
}

// Rosters from this size on are sorted on two threads.
constexpr std::size_t kSortInTwoFrom = 1 << 16;

// Thrown by a comparison once a signal is noted: a sort of millions stops
// soon after Ctrl-C, and the roster keeps its old order.
struct SortStopped {};

// The steps of a sort, weighed by what each took on rosters of millions:
// the key prefixes, the comparison sort, the merge of its halves, and the
// students' move to their new order.
const std::vector<double> kSortSteps = {25, 35, 2, 38};

// About how many comparisons std::sort makes of count entries: the units of
// its step. Measured on millions of students: 0.9 to 1.4 times
// count log2 count by the key and its order, most near 1.1.
std::uint64_t ExpectedComparisons(std::size_t count) {
  const double entries = static_cast<double>(count);
  return count < 2 ? 0 : static_cast<std::uint64_t>(1.1 * entries * std::log2(entries));
}

// less, counting its calls on the work at hand in compared, which is the
// calling thread's own.
template <typename Less>
auto Counted(Less& less, std::size_t& compared) {
  return [&less, &compared](const auto& a, const auto& b) {
    if (++compared % kProgressPiece == 0) ProgressAdd(kProgressPiece);
    return less(a, b);
  };
}

// Sorts the entries and returns their positions in that order. A large
// roster is sorted in two halves at once; the halves are then merged from
// both ends at once, straight into the positions: the front merge takes the
// smaller entry, the back merge the larger, and both give the left half's
// entry first among equals, so each writes its own half of one order.
template <typename Less>
std::vector<std::uint32_t> SortedPositions(std::span<Entry> entries, Less less) {
  std::vector<std::uint32_t> positions(entries.size());
  if (entries.size() < kSortInTwoFrom) {
    ProgressStep(ExpectedComparisons(entries.size()));
    std::size_t compared = 0;
    std::sort(entries.begin(), entries.end(), Counted(less, compared));
    ProgressStep(0);  // no halves to merge
    for (std::size_t i = 0; i < entries.size(); ++i) positions[i] = PositionOf(entries[i]);
    return positions;
  }
  const std::size_t half = entries.size() / 2;
  const Entry* const left = entries.data();
  const Entry* const right = left + half;
  const Entry* const end = left + entries.size();
  ProgressStep(ExpectedComparisons(half) + ExpectedComparisons(entries.size() - half));
  RunBoth(
      [&] {
        std::size_t compared = 0;
        std::sort(entries.begin(), entries.begin() + half, Counted(less, compared));
      },
      [&] {
        std::size_t compared = 0;
        std::sort(entries.begin() + half, entries.end(), Counted(less, compared));
      });
  ProgressStep(entries.size());
  RunBoth(
      [&] {
        const Entry* a = right;
        const Entry* b = end;
        for (std::size_t k = entries.size(); k > half; --k) {
          positions[k - 1] =
              PositionOf(a != left && (b == right || less(*(b - 1), *(a - 1))) ? *--a : *--b);
          if (k % kProgressPiece == 0) ProgressAdd(kProgressPiece);
        }
      },
      [&] {
        const Entry* a = left;
        const Entry* b = right;
        for (std::size_t k = 0; k < half; ++k) {
          positions[k] = PositionOf(b != end && (a == right || less(*b, *a)) ? *b++ : *a++);
          if ((k + 1) % kProgressPiece == 0) ProgressAdd(kProgressPiece);
        }
      });
  return positions;
}

// Sorts the roster as std::sort with the comparison would (equal keys in any
// order), but moves each student's record once and no text: a small array
// of key prefixes and positions is sorted, then the records are put in that
// order.
void SortRoster(const SortCommand& command, bool ascending) {
  Comparison full = ascending ? command.ascending : command.descending;
  const std::size_t n = STU.size();
  LongWork work(command.task, kSortSteps);
  if (n >= kWholeKey) {  // too many for the positions of the entries
    std::vector<std::size_t> from(n);
    for (std::size_t i = 0; i < from.size(); ++i) from[i] = i;
    ProgressStep(0);  // no prefixes
    ProgressStep(ExpectedComparisons(n));
    auto less = [&](std::size_t a, std::size_t b) {
      Checkpoint();
      return full(STU[a], STU[b]);
    };
    std::size_t compared = 0;
    std::sort(from.begin(), from.end(), Counted(less, compared));
    ProgressStep(0);  // no halves to merge
    ProgressStep(Roster::kReorderUnits * n);
    STU.Reorder(from);
    return;
  }
  // Not cleared when made: every entry is written, a large roster's on both
  // cores.
  std::unique_ptr<Entry[]> entries(new Entry[n]);
  ProgressStep(n);
  auto fill = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      Prefix prefix = command.prefix(STU[i]);
      entries[i] = {prefix.high, prefix.low,
                    static_cast<std::uint32_t>(i) | (prefix.wholeKey ? kWholeKey : 0u)};
      if ((i + 1) % kProgressPiece == 0) ProgressAdd(kProgressPiece);
    }
  };
  if (n < kSortInTwoFrom) {
    fill(0, n);
  } else {
    RunBoth([&] { fill(0, n / 2); }, [&] { fill(n / 2, n); });
  }
  auto before = [](const Entry& a, const Entry& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  };
  std::vector<std::uint32_t> from;
  try {
    from = SortedPositions({entries.get(), n}, [&](const Entry& a, const Entry& b) {
      if (SignalPending()) throw SortStopped{};
      if (a.high != b.high || a.low != b.low) return ascending ? before(a, b) : before(b, a);
      if (a.position & b.position & kWholeKey) return false;
      return full(STU[PositionOf(a)], STU[PositionOf(b)]);
    });
  } catch (const SortStopped&) {
    Checkpoint();  // throws for the signal noted
  }
  // From here on the students are put in order, all of them: not stopped.
  Checkpoint();
  entries.reset();  // less memory while the records move
  ProgressStep(Roster::kReorderUnits * n);
  STU.Reorder(from);
}

// Sorts the roster by the command's key in the direction the user chooses
// (ENTER ascending, anything else or the end of input descending) and lists
// it in its new order.
void RunSort(const SortCommand& command) {
  CheckData();
  Console& io = console();
  io.out() << Translated(command.intro) << "\n"
           << Translated("\n\tPress ENTER to sort in ASC order, others in DESC order: ");
  io.Discard();
  bool ascending = io.EnterPressedBeforeEnd();
  SortRoster(command, ascending);
  io.Discard();
  ShowTitle();
  WriteListingRows(io.out(), io.controls(), STU);
}

}  // namespace

void SortByStuNo() {
  RunSort({MessageId("\n\tTo sort the students by their student Numbers."), ComStuNo_Asc,
           ComStuNo_Desc, TextPrefix<&StudentView::getNo>, ProgressTask::SortingByStuNo});
}
void SortByStuName() {
  RunSort({MessageId("\n\tTo sort the students by their names."), ComStuName_Asc, ComStuName_Desc,
           TextPrefix<&StudentView::getName>, ProgressTask::SortingByName});
}
void SortByStuGender() {
  RunSort({MessageId("\n\tTo sort the students by their Genders."), ComStuGender_Asc,
           ComStuGender_Desc, GenderPrefix, ProgressTask::SortingByGender});
}
void SortByStuPhone() {
  RunSort({MessageId("\n\tTo sort the students by their Phones."), ComStuPhone_Asc,
           ComStuPhone_Desc, TextPrefix<&StudentView::getPhone>, ProgressTask::SortingByPhone});
}
void SortByStuWechat() {
  RunSort({MessageId("\n\tTo sort the students by their Wechats."), ComStuWechat_Asc,
           ComStuWechat_Desc, TextPrefix<&StudentView::getWechat>, ProgressTask::SortingByWechat});
}
void SortByStuDormitory() {
  RunSort({MessageId("\n\tTo sort the students by their Dormitory."), ComStuDormitory_Asc,
           ComStuDormitory_Desc, TextPrefix<&StudentView::getDormitory>, ProgressTask::SortingByDormitory});
}
void SortByStuScore() {
  RunSort({MessageId("\n\tTo sort the students by their Scores."), ComStuScore_Asc,
           ComStuScore_Desc, ScorePrefix, ProgressTask::SortingByScore});
}

Statistics ComputeStatistics(const Roster& students) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  Statistics stats;
  stats.students = students.size();
  stats.maxScore = students.empty() ? kNone : students[0].getScore();
  stats.minScore = stats.maxScore;
  double total = 0;
  std::size_t walked = 0;
  for (const StudentView& stu : students) {
    if (++walked % kProgressPiece == 0) ProgressAdd(kProgressPiece);
    if (stu.getGender() == 'M') ++stats.male;
    total += stu.getScore();
    stats.maxScore = std::max(stats.maxScore, stu.getScore());
    stats.minScore = std::min(stats.minScore, stu.getScore());
  }
  stats.female = stats.students - stats.male;
  const double count = static_cast<double>(students.size());
  stats.avgScore = students.empty() ? kNone : total / count;
  if (!students.empty() && !std::isfinite(stats.avgScore)) {
    // The sum of scores near the largest double overflows although their
    // average does not: add the shares instead.
    stats.avgScore = 0;
    for (const StudentView& stu : students) stats.avgScore += stu.getScore() / count;
  }
  return stats;
}

void StatisticsData() {
  CheckData();
  Console& io = console();
  // Three walks: the figures, the students of the highest score, those of
  // the lowest.
  LongWork work(ProgressTask::Statistics, std::vector<double>{1, 1, 1});
  ProgressStep(STU.size());
  const Statistics stats = ComputeStatistics(STU);
  ProgressAside();
  // TRANSLATORS: the names end in one column, so that the values after
  // them line up.
  io.out() << Format(Translated("\n\tThe Statistics Data of the Students are as follow:\n"
                                "\n\tStudents: %1"
                                "\n\t    Male: %2"
                                "\n\t  Female: %3"
                                "\n\tMaxScore: %4"
                                "\n\tMinScore: %5"
                                "\n\tAvgScore: %6"),
                     stats.students, stats.male, stats.female, FormatScore(stats.maxScore),
                     FormatScore(stats.minScore), FormatScore(stats.avgScore));

  io.out() << Translated("\n\n\tThe Information of the MaxScore Students is : \n\n");
  ShowTitle();
  ProgressStep(STU.size());
  WriteListingRowsWhere(
      io.out(), io.controls(), STU,
      [max = stats.maxScore](const StudentView& stu) { return stu.getScore() == max; });
  ProgressAside();
  io.out() << Translated("\n\n\tThe Information of the MinScore Students is : \n\n");
  ShowTitle();
  ProgressStep(STU.size());
  WriteListingRowsWhere(
      io.out(), io.controls(), STU,
      [min = stats.minScore](const StudentView& stu) { return stu.getScore() == min; });
}

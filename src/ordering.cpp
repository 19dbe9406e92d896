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
#include "core/sort_engine.h"
#include "interrupt.h"
#include "messages.h"
#include "progress.h"
#include "roster.h"
#include "roster_file.h"
#include "text.h"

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

using Prefix = SortPrefix;
using PrefixOf = Prefix (*)(const StudentView&);

// The first twelve bytes of a text, shorter texts padded with zero bytes:
// equal prefixes leave the order to the full comparison.
template <std::string_view (StudentView::*Text)() const>
Prefix TextPrefix(const StudentView& stu) {
  return BytesPrefix((stu.*Text)());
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

// The steps of a sort, weighed by what each took on rosters of millions:
// the sort of the key prefixes (the students spread into buckets, then the
// buckets sorted), and the students' move to their new order.
const std::vector<double> kSortSteps = {60, 38};

// Rosters of this many students or more are sorted by positions of 64 bits
// with the full comparison alone.
constexpr std::size_t kLargestForPrefixes = std::size_t{1} << 31;

// Sorts the roster as std::sort with the comparison would (equal keys in any
// order), but moves each student's record once and no text: a small array
// of key prefixes and positions is sorted, then the records are put in that
// order.
void SortRoster(const SortCommand& command, bool ascending) {
  Comparison full = ascending ? command.ascending : command.descending;
  const std::size_t n = STU.size();
  LongWork work(command.task, kSortSteps);
  if (n >= kLargestForPrefixes) {
    std::vector<std::size_t> from(n);
    for (std::size_t i = 0; i < from.size(); ++i) from[i] = i;
    ProgressStep(static_cast<std::uint64_t>(1.1 * static_cast<double>(n) * std::log2(n)));
    std::size_t compared = 0;
    std::sort(from.begin(), from.end(), [&](std::size_t a, std::size_t b) {
      if (++compared % kProgressPiece == 0) {
        Checkpoint();
        ProgressAdd(kProgressPiece);
      }
      return full(STU[a], STU[b]);
    });
    ProgressStep(Roster::kReorderUnits * n);
    STU.Reorder(from);
    return;
  }
  // The prefixes are made twice (the students are spread into buckets as
  // they are counted), then the buckets sorted: on every core.
  ProgressStep(3 * n);
  std::vector<std::uint32_t> from;
  try {
    from = SortByPrefix(
        n, [&](std::size_t i) { return command.prefix(STU[i]); },
        [&](std::size_t a, std::size_t b) {
          if (SignalPending()) throw SortStopped{};
          return full(STU[a], STU[b]);
        },
        !ascending, [](std::size_t units) { ProgressAdd(units); });
  } catch (const SortStopped&) {
    Checkpoint();  // throws for the signal noted
  }
  // From here on the students are put in order, all of them: not stopped.
  Checkpoint();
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
           ComStuDormitory_Desc, TextPrefix<&StudentView::getDormitory>,
           ProgressTask::SortingByDormitory});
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
  // The men and the extremes are counted in parts on every core. The parts'
  // extremes skip scores that are not numbers, as the walk in order does
  // once it holds a number (std::max and std::min keep what they hold when
  // the other is NaN); a first score that is none stays, as in that walk.
  struct Part {
    std::size_t male = 0;
    double max = kNone, min = kNone;
  };
  const std::size_t parts = PartsFor(students.size(), std::size_t{1} << 16);
  std::vector<Part> found(parts);
  Pool().Run(parts, [&](std::size_t part, std::stop_token) {
    Part& mine = found[part];
    const std::size_t end = PartBegin(students.size(), parts, part + 1);
    for (std::size_t i = PartBegin(students.size(), parts, part); i < end; ++i) {
      const StudentView stu = students[i];
      if (stu.getGender() == 'M') ++mine.male;
      const double score = stu.getScore();
      if (!std::isnan(score)) {
        mine.max = std::isnan(mine.max) ? score : std::max(mine.max, score);
        mine.min = std::isnan(mine.min) ? score : std::min(mine.min, score);
      }
      if ((i + 1) % kProgressPiece == 0) ProgressAdd(kProgressPiece);
    }
  });
  for (const Part& part : found) {
    stats.male += part.male;
    if (!std::isnan(stats.maxScore) && !std::isnan(part.max)) {
      stats.maxScore = std::max(stats.maxScore, part.max);
      stats.minScore = std::min(stats.minScore, part.min);
    }
  }
  // The sum in the roster's order, as it always was: the average's last digit
  // must not depend on the cores.
  double total = 0;
  for (const StudentView& stu : students) total += stu.getScore();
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

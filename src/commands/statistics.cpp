#include "commands/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "commands/listing.h"
#include "commands/load_save.h"
#include "core/messages.h"
#include "core/progress.h"
#include "core/text.h"
#include "core/work_pool.h"
#include "terminal/console.h"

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

void StatisticsData(Session& session) {
  CheckData(session);
  Console& io = session.console;
  const Roster& roster = session.roster;
  // Three walks: the figures, the students of the highest score, those of
  // the lowest.
  LongWork work(ProgressTask::Statistics, std::vector<double>{1, 1, 1});
  ProgressStep(roster.size());
  const Statistics stats = ComputeStatistics(roster);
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
  ShowTitle(session);
  ProgressStep(roster.size());
  ListWhere(session,
            [max = stats.maxScore](const StudentView& stu) { return stu.getScore() == max; });
  ProgressAside();
  io.out() << Translated("\n\n\tThe Information of the MinScore Students is : \n\n");
  ShowTitle(session);
  ProgressStep(roster.size());
  ListWhere(session,
            [min = stats.minScore](const StudentView& stu) { return stu.getScore() == min; });
}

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
#include "terminal/console.h"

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

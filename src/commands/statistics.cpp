#include "commands/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "commands/listing.h"
#include "commands/load_save.h"
#include "core/messages.h"
#include "core/progress.h"
#include "core/queries.h"
#include "core/text.h"
#include "core/work_pool.h"
#include "terminal/console.h"

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// The students of a block whose score is its highest (or its lowest): their
// places within the block, up to kMostPlaces of them; beyond that, many,
// and whoever lists them looks for them again.
struct Places {
  std::vector<std::uint16_t> at;
  bool many = false;

  // A new extreme: none is known to have it yet.
  void Restart() {
    at.clear();
    many = false;
  }
  void Add(std::size_t place) {
    if (many) return;
    if (at.size() == kMostPlaces) {
      many = true;
      std::vector<std::uint16_t>().swap(at);
      return;
    }
    at.push_back(static_cast<std::uint16_t>(place));
  }

  // At most 8 KB a block: a roster of equal scores is looked through again
  // rather than kept twice in places.
  static constexpr std::size_t kMostPlaces = 4096;
};
static_assert(kWalkBlock <= std::size_t{1} << 16, "a place within a block is 16 bits");

// What a block of the roster adds to the figures.
struct BlockFigures {
  std::size_t male = 0;
  double max = kNone, min = kNone;  // of the scores that are numbers
  double sum = 0;                   // in the roster's order
  Places highest, lowest;           // kept when asked for
};

// The figures of the students, walked in blocks of block students; found
// holds each block's, and their places of the highest and the lowest score
// where keepPlaces says.
Statistics Compute(const Roster& students, std::size_t block, std::vector<BlockFigures>& found,
                   bool keepPlaces) {
  Statistics stats;
  stats.students = students.size();
  stats.maxScore = students.empty() ? kNone : students[0].getScore();
  stats.minScore = stats.maxScore;
  // Every figure is made block by block on every core, and the blocks' are
  // put together in the roster's order. The blocks' extremes skip scores
  // that are not numbers, as a walk in order does once it holds a number
  // (std::max and std::min keep the first of equal ones, and what they hold
  // when the other is NaN); a first score that is none stays, as in that
  // walk. The sums of the blocks are added one after another, so the
  // average's last digit depends on the roster and the block size alone,
  // never on the cores; a roster of one block is summed student after
  // student.
  found.assign((students.size() + block - 1) / block, BlockFigures());
  WalkInBlocks(
      students.size(),
      [&](std::size_t i, std::size_t from, std::size_t to) {
        BlockFigures& mine = found[i];
        std::size_t male = 0;
        double max = kNone, min = kNone, sum = 0;
        for (std::size_t k = from; k < to; ++k) {
          const StudentView stu = students[k];
          male += stu.getGender() == 'M';
          const double score = stu.getScore();
          sum += score;
          if (std::isnan(score)) continue;
          if (!(score <= max)) {  // higher, or the first number
            max = score;
            if (keepPlaces) mine.highest.Restart();
          }
          if (!(score >= min)) {
            min = score;
            if (keepPlaces) mine.lowest.Restart();
          }
          if (keepPlaces && score == max) mine.highest.Add(k - from);
          if (keepPlaces && score == min) mine.lowest.Add(k - from);
        }
        mine.male = male;
        mine.max = max;
        mine.min = min;
        mine.sum = sum;
      },
      block);
  double total = 0;
  for (const BlockFigures& figures : found) {
    stats.male += figures.male;
    total += figures.sum;
    if (!std::isnan(stats.maxScore) && !std::isnan(figures.max)) {
      stats.maxScore = std::max(stats.maxScore, figures.max);
      stats.minScore = std::min(stats.minScore, figures.min);
    }
  }
  stats.female = stats.students - stats.male;
  const double count = static_cast<double>(students.size());
  stats.avgScore = students.empty() ? kNone : total / count;
  if (!students.empty() && !std::isfinite(stats.avgScore)) {
    // The sum of scores near the largest double overflows although their
    // average does not: add the shares instead, block by block as well.
    WalkInBlocks(
        students.size(),
        [&](std::size_t i, std::size_t from, std::size_t to) {
          double shares = 0;
          for (std::size_t k = from; k < to; ++k) shares += students[k].getScore() / count;
          found[i].sum = shares;
        },
        block);
    stats.avgScore = 0;
    for (const BlockFigures& figures : found) stats.avgScore += figures.sum;
  }
  return stats;
}

// Lists the students whose score is score, found in the blocks' places
// (those of the blocks whose extreme, given by extreme, is score) or looked
// for again where a block has many; their rows are formatted on every core
// and written in order, and count on the long work at hand.
void ListScore(Session& session, const std::vector<BlockFigures>& found,
               const Places BlockFigures::*places, const double BlockFigures::*extreme,
               double score) {
  const Roster& students = session.roster;
  const ControlBytes controls = session.console.controls();
  // The rows a block counts for: its places, or the whole block where it
  // has many.
  auto rowsOf = [&](const BlockFigures& figures) -> std::size_t {
    if (!(figures.*extreme == score)) return 0;
    const Places& mine = figures.*places;
    return mine.many ? kWalkBlock : mine.at.size();
  };
  std::size_t rows = 0;
  for (const BlockFigures& figures : found) rows += rowsOf(figures);
  ProgressStep(rows);
  ListingWriter writer(session);
  std::size_t written = 0;  // blocks written
  FormatInPieces(
      found.size(), 1,
      [&](std::string& text, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          const Places& mine = found[i].*places;
          if (!(found[i].*extreme == score)) continue;
          const std::size_t first = i * kWalkBlock;
          if (!mine.many) {
            for (std::uint16_t at : mine.at) {
              AppendListingRow(text, students[first + at], controls);
            }
            continue;
          }
          const std::size_t end = std::min(students.size(), first + kWalkBlock);
          for (std::size_t k = first; k < end; ++k) {
            const StudentView stu = students[k];
            if (stu.getScore() == score) AppendListingRow(text, stu, controls);
          }
        }
      },
      [&](const std::string& text) {
        writer.Write(text);
        if (const std::size_t done = rowsOf(found[written++])) ProgressAdd(done);
      });
}

}  // namespace

Statistics ComputeStatistics(const Roster& students, std::size_t block) {
  std::vector<BlockFigures> found;
  return Compute(students, block, found, false);
}

void StatisticsData(Session& session) {
  CheckData(session);
  Console& io = session.console;
  const Roster& roster = session.roster;
  // Three steps: the figures (which find the students of the highest and of
  // the lowest score on the way), the rows of the highest, those of the
  // lowest.
  LongWork work(ProgressTask::Statistics, std::vector<double>{1, 1, 1});
  ProgressStep(roster.size());
  std::vector<BlockFigures> found;
  const Statistics stats = Compute(roster, kWalkBlock, found, true);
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
  ListScore(session, found, &BlockFigures::highest, &BlockFigures::max, stats.maxScore);
  ProgressAside();
  io.out() << Translated("\n\n\tThe Information of the MinScore Students is : \n\n");
  ShowTitle(session);
  ListScore(session, found, &BlockFigures::lowest, &BlockFigures::min, stats.minScore);
}

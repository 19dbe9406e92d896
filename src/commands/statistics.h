// The statistics report (menu 14): how many students, how many of each
// gender, the highest, lowest and average score, and the students of the
// highest and of the lowest.
#pragma once

#include <cstddef>

#include "app/session.h"
#include "core/queries.h"
#include "core/roster.h"

struct Statistics {
  std::size_t students = 0;
  std::size_t male = 0;    // gender letter exactly M
  std::size_t female = 0;  // every other letter
  double maxScore;         // NaN for an empty roster, which has no scores
  double minScore;
  double avgScore;
};

// The figures of the students, walked in blocks of block students on every
// core (tests make them small); the students walked count on the long work
// at hand (core/progress.h), and Ctrl-C stops the walk (core/interrupt.h).
Statistics ComputeStatistics(const Roster& students, std::size_t block = kWalkBlock);

void StatisticsData(Session& session);

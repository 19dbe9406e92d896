// Ordering and statistics: the seven sort commands (menu 7 to 13) with their
// comparison functions, and the statistics report (menu 14).
#pragma once

#include <cstddef>
#include <vector>

#include "core/roster.h"
#include "core/student.h"

// Each ascending function tells whether a's key is less than b's, each
// descending one whether it is greater: strict weak orderings, never true for
// equal keys. Text keys compare as unsigned bytes, the gender as a signed
// character code, the score as a double.
bool ComStuNo_Asc(const StudentView& a, const StudentView& b);
bool ComStuNo_Desc(const StudentView& a, const StudentView& b);
bool ComStuName_Asc(const StudentView& a, const StudentView& b);
bool ComStuName_Desc(const StudentView& a, const StudentView& b);
bool ComStuGender_Asc(const StudentView& a, const StudentView& b);
bool ComStuGender_Desc(const StudentView& a, const StudentView& b);
bool ComStuPhone_Asc(const StudentView& a, const StudentView& b);
bool ComStuPhone_Desc(const StudentView& a, const StudentView& b);
bool ComStuWechat_Asc(const StudentView& a, const StudentView& b);
bool ComStuWechat_Desc(const StudentView& a, const StudentView& b);
bool ComStuDormitory_Asc(const StudentView& a, const StudentView& b);
bool ComStuDormitory_Desc(const StudentView& a, const StudentView& b);
bool ComStuScore_Asc(const StudentView& a, const StudentView& b);
bool ComStuScore_Desc(const StudentView& a, const StudentView& b);

void SortByStuNo();
void SortByStuName();
void SortByStuGender();
void SortByStuPhone();
void SortByStuWechat();
void SortByStuDormitory();
void SortByStuScore();

struct Statistics {
  std::size_t students = 0;
  std::size_t male = 0;    // gender letter exactly M
  std::size_t female = 0;  // every other letter
  double maxScore;         // NaN for an empty roster, which has no scores
  double minScore;
  double avgScore;
};

// The students walked count on the long work at hand (progress.h).
Statistics ComputeStatistics(const Roster& students);

void StatisticsData();

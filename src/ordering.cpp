#include "ordering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "console.h"
#include "roster.h"
#include "roster_file.h"
#include "text.h"

namespace {

signed char GenderCode(const Student& stu) {
  return static_cast<signed char>(stu.getGender());
}

}  // namespace

// std::string compares its bytes as unsigned values, as the text keys need.
bool ComStuNo_Asc(const Student& a, const Student& b) {
  return a.getNo() < b.getNo();
}
bool ComStuNo_Desc(const Student& a, const Student& b) {
  return b.getNo() < a.getNo();
}
bool ComStuName_Asc(const Student& a, const Student& b) {
  return a.getName() < b.getName();
}
bool ComStuName_Desc(const Student& a, const Student& b) {
  return b.getName() < a.getName();
}
bool ComStuGender_Asc(const Student& a, const Student& b) {
  return GenderCode(a) < GenderCode(b);
}
bool ComStuGender_Desc(const Student& a, const Student& b) {
  return GenderCode(b) < GenderCode(a);
}
bool ComStuPhone_Asc(const Student& a, const Student& b) {
  return a.getPhone() < b.getPhone();
}
bool ComStuPhone_Desc(const Student& a, const Student& b) {
  return b.getPhone() < a.getPhone();
}
bool ComStuWechat_Asc(const Student& a, const Student& b) {
  return a.getWechat() < b.getWechat();
}
bool ComStuWechat_Desc(const Student& a, const Student& b) {
  return b.getWechat() < a.getWechat();
}
bool ComStuDormitory_Asc(const Student& a, const Student& b) {
  return a.getDormitory() < b.getDormitory();
}
bool ComStuDormitory_Desc(const Student& a, const Student& b) {
  return b.getDormitory() < a.getDormitory();
}
bool ComStuScore_Asc(const Student& a, const Student& b) {
  return a.getScore() < b.getScore();
}
bool ComStuScore_Desc(const Student& a, const Student& b) {
  return b.getScore() < a.getScore();
}

namespace {

using Comparison = bool (*)(const Student&, const Student&);

struct SortCommand {
  const char* intro;
  Comparison ascending;
  Comparison descending;
};

// Sorts the roster by the command's key in the direction the user chooses
// (ENTER ascending, anything else or the end of input descending) and lists
// it in its new order.
void RunSort(const SortCommand& command) {
  CheckData();
  Console& io = console();
  io.out() << command.intro << "\n"
           << "\n\tPress ENTER to sort in ASC order, others in DESC order: ";
  io.Discard();
  bool ascending = io.EnterPressedBeforeEnd();
  std::sort(STU.begin(), STU.end(), ascending ? command.ascending : command.descending);
  io.Discard();
  ShowTitle();
  WriteListingRows(io.out(), STU);
}

}  // namespace

void SortByStuNo() {
  RunSort({"\n\tTo sort the students by their student Numbers.", ComStuNo_Asc, ComStuNo_Desc});
}
void SortByStuName() {
  RunSort({"\n\tTo sort the students by their names.", ComStuName_Asc, ComStuName_Desc});
}
void SortByStuGender() {
  RunSort({"\n\tTo sort the students by their Genders.", ComStuGender_Asc, ComStuGender_Desc});
}
void SortByStuPhone() {
  RunSort({"\n\tTo sort the students by their Phones.", ComStuPhone_Asc, ComStuPhone_Desc});
}
void SortByStuWechat() {
  RunSort({"\n\tTo sort the students by their Wechats.", ComStuWechat_Asc, ComStuWechat_Desc});
}
void SortByStuDormitory() {
  RunSort(
      {"\n\tTo sort the students by their Dormitory.", ComStuDormitory_Asc, ComStuDormitory_Desc});
}
void SortByStuScore() {
  RunSort({"\n\tTo sort the students by their Scores.", ComStuScore_Asc, ComStuScore_Desc});
}

Statistics ComputeStatistics(const std::vector<Student>& students) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  Statistics stats;
  stats.students = students.size();
  stats.maxScore = students.empty() ? kNone : students.front().getScore();
  stats.minScore = stats.maxScore;
  double total = 0;
  for (const Student& stu : students) {
    if (stu.getGender() == 'M') ++stats.male;
    total += stu.getScore();
    stats.maxScore = std::max(stats.maxScore, stu.getScore());
    stats.minScore = std::min(stats.minScore, stu.getScore());
  }
  stats.female = stats.students - stats.male;
  const double count = static_cast<double>(students.size());
  stats.avgScore = students.empty() ? kNone : total / count;
  if (std::isinf(stats.avgScore)) {
    // The sum of scores near the largest double overflows although their
    // average does not: add the shares instead.
    stats.avgScore = 0;
    for (const Student& stu : students) stats.avgScore += stu.getScore() / count;
  }
  return stats;
}

void StatisticsData() {
  CheckData();
  Console& io = console();
  const Statistics stats = ComputeStatistics(STU);
  io.out() << "\n\tThe Statistics Data of the Students are as follow:\n"
           << "\n\tStudents: " << stats.students << "\n\t    Male: " << stats.male
           << "\n\t  Female: " << stats.female << "\n\tMaxScore: " << FormatScore(stats.maxScore)
           << "\n\tMinScore: " << FormatScore(stats.minScore)
           << "\n\tAvgScore: " << FormatScore(stats.avgScore);

  io.out() << "\n\n\tThe Information of the MaxScore Students is : \n\n";
  ShowTitle();
  WriteListingRowsWhere(io.out(), STU,
                        [&](const Student& stu) { return stu.getScore() == stats.maxScore; });
  io.out() << "\n\n\tThe Information of the MinScore Students is : \n\n";
  ShowTitle();
  WriteListingRowsWhere(io.out(), STU,
                        [&](const Student& stu) { return stu.getScore() == stats.minScore; });
}

#include "ordering.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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

// The start of a key as numbers that order as the key does: twelve bytes of
// a text, or a whole gender or score.
struct Prefix {
  std::uint64_t high;
  std::uint32_t low;
  bool wholeKey;  // the prefix holds the whole key: equal prefixes are equal keys
};
using PrefixOf = Prefix (*)(const Student&);

// The first twelve bytes of a text, shorter texts padded with zero bytes:
// equal prefixes leave the order to the full comparison.
template <const std::string& (Student::*Text)() const>
Prefix TextPrefix(const Student& stu) {
  const std::string& text = (stu.*Text)();
  auto byte = [&](std::size_t i) -> std::uint64_t {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  // A zero byte inside the text would look like padding.
  Prefix prefix{0, 0, text.size() <= 12 && text.find('\0') == std::string::npos};
  for (std::size_t i = 0; i < 8; ++i) prefix.high = (prefix.high << 8) | byte(i);
  for (std::size_t i = 8; i < 12; ++i) {
    prefix.low = static_cast<std::uint32_t>((prefix.low << 8) | byte(i));
  }
  return prefix;
}

Prefix GenderPrefix(const Student& stu) {
  return {static_cast<std::uint64_t>(GenderCode(stu) + 128), 0, true};
}

// A score's bits rearranged so that they order as the numbers do.
Prefix ScorePrefix(const Student& stu) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(stu.getScore());
  return {(bits >> 63) ? ~bits : bits | (1ULL << 63), 0, true};
}

struct SortCommand {
  const char* intro;
  Comparison ascending;
  Comparison descending;
  PrefixOf prefix;
};

// One student in the sort: its key's prefix and its position in the roster.
struct Entry {
  std::uint64_t high;
  std::uint32_t low;
  std::uint32_t position;
};

// Asks for the memory of a student ahead of its use.
void Prefetch([[maybe_unused]] const Student& stu) {
#if defined(__GNUC__)
  const char* bytes = reinterpret_cast<const char*>(&stu);
  for (std::size_t line = 0; line < sizeof(Student); line += 64) __builtin_prefetch(bytes + line);
#endif
}

// Moves each student to its place: order[i].position is the position of the
// student that belongs at i. Follows each cycle of the permutation, moving every
// student once; a walk runs some steps ahead of the moves and asks for the
// students it meets early, so that the waits for memory overlap.
void PutInOrder(std::vector<Entry>& order) {
  constexpr std::size_t kAhead = 16;
  std::size_t ahead[kAhead];
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start].position == start) continue;
    Student held = std::move(STU[start]);
    std::size_t walked = start, first = 0, count = 0;
    bool walkedAround = false;
    std::size_t at = start;
    for (;;) {
      while (!walkedAround && count < kAhead) {
        std::size_t next = order[walked].position;
        if (next == start) {
          walkedAround = true;
          break;
        }
        Prefetch(STU[next]);
        ahead[(first + count++) % kAhead] = next;
        walked = next;
      }
      if (count == 0) break;
      std::size_t from = ahead[first];
      first = (first + 1) % kAhead;
      --count;
      STU[at] = std::move(STU[from]);
      order[at].position = static_cast<std::uint32_t>(at);
      at = from;
    }
    STU[at] = std::move(held);
    order[at].position = static_cast<std::uint32_t>(at);
  }
}

// Sorts the roster as std::sort with the comparison would (equal keys in any
// order), but moves each student once: a small array of key prefixes and
// positions is sorted, then the students are put in that order.
void SortRoster(const SortCommand& command, bool ascending) {
  Comparison full = ascending ? command.ascending : command.descending;
  if (STU.size() >= (1u << 31)) {
    std::sort(STU.begin(), STU.end(), full);
    return;
  }
  // The top bit of the position tells that the prefix is the whole key.
  constexpr std::uint32_t kWhole = 1u << 31;
  std::vector<Entry> order(STU.size());
  for (std::size_t i = 0; i < STU.size(); ++i) {
    Prefix prefix = command.prefix(STU[i]);
    order[i] = {prefix.high, prefix.low,
                static_cast<std::uint32_t>(i) | (prefix.wholeKey ? kWhole : 0u)};
  }
  auto before = [](const Entry& a, const Entry& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  };
  std::sort(order.begin(), order.end(), [&](const Entry& a, const Entry& b) {
    if (a.high != b.high || a.low != b.low) return ascending ? before(a, b) : before(b, a);
    if (a.position & b.position & kWhole) return false;
    return full(STU[a.position & ~kWhole], STU[b.position & ~kWhole]);
  });
  for (Entry& entry : order) entry.position &= ~kWhole;
  PutInOrder(order);
}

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
  SortRoster(command, ascending);
  io.Discard();
  ShowTitle();
  WriteListingRows(io.out(), STU);
}

}  // namespace

void SortByStuNo() {
  RunSort({"\n\tTo sort the students by their student Numbers.", ComStuNo_Asc, ComStuNo_Desc,
           TextPrefix<&Student::getNo>});
}
void SortByStuName() {
  RunSort({"\n\tTo sort the students by their names.", ComStuName_Asc, ComStuName_Desc,
           TextPrefix<&Student::getName>});
}
void SortByStuGender() {
  RunSort({"\n\tTo sort the students by their Genders.", ComStuGender_Asc, ComStuGender_Desc,
           GenderPrefix});
}
void SortByStuPhone() {
  RunSort({"\n\tTo sort the students by their Phones.", ComStuPhone_Asc, ComStuPhone_Desc,
           TextPrefix<&Student::getPhone>});
}
void SortByStuWechat() {
  RunSort({"\n\tTo sort the students by their Wechats.", ComStuWechat_Asc, ComStuWechat_Desc,
           TextPrefix<&Student::getWechat>});
}
void SortByStuDormitory() {
  RunSort({"\n\tTo sort the students by their Dormitory.", ComStuDormitory_Asc,
           ComStuDormitory_Desc, TextPrefix<&Student::getDormitory>});
}
void SortByStuScore() {
  RunSort({"\n\tTo sort the students by their Scores.", ComStuScore_Asc, ComStuScore_Desc,
           ScorePrefix});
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
  if (!students.empty() && !std::isfinite(stats.avgScore)) {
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

#include "core/sort_keys.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/interrupt.h"
#include "core/messages.h"
#include "core/progress.h"
#include "core/roster.h"
#include "core/sort_engine.h"

namespace {

// The first twelve bytes of a text, shorter texts padded with zero bytes:
// equal prefixes leave the order to the full comparison.
template <std::string_view (StudentView::*Text)() const>
Prefix TextPrefix(const StudentView& stu) {
  return BytesPrefix((stu.*Text)());
}

signed char GenderCode(const StudentView& stu) {
  return static_cast<signed char>(stu.getGender());
}

Prefix GenderPrefix(const StudentView& stu) {
  return {static_cast<std::uint64_t>(GenderCode(stu) + 128), 0, true};
}

// A score's bits rearranged so that they order as the numbers do.
Prefix ScorePrefix(const StudentView& stu) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(stu.getScore());
  return {(bits >> 63) ? ~bits : bits | (1ULL << 63), 0, true};
}

// The key of a field as it compares: text views compare their bytes as
// unsigned values, the gender as a signed character code.
template <auto Field>
auto KeyOf(const StudentView& stu) {
  return (stu.*Field)();
}
template <>
auto KeyOf<&StudentView::getGender>(const StudentView& stu) {
  return GenderCode(stu);
}

template <auto Field>
bool Ascending(const StudentView& a, const StudentView& b) {
  return KeyOf<Field>(a) < KeyOf<Field>(b);
}
template <auto Field>
bool Descending(const StudentView& a, const StudentView& b) {
  return KeyOf<Field>(b) < KeyOf<Field>(a);
}

template <auto Field, PrefixOf prefix>
constexpr SortKey Key(const char* intro, const char* menuItem, const char* progress) {
  return {intro, menuItem, {progress}, Ascending<Field>, Descending<Field>, prefix};
}

}  // namespace

// TRANSLATORS: the menu's names of the sorts are commands of the menu box
// (see "Load Data").
const SortKey kSortKeys[kSortKeyCount] = {
    Key<&StudentView::getNo, TextPrefix<&StudentView::getNo>>(
        MessageId("\n\tTo sort the students by their student Numbers."), MessageId("Sort by StuNo"),
        MessageId("Sorting by StuNo")),
    Key<&StudentView::getName, TextPrefix<&StudentView::getName>>(
        MessageId("\n\tTo sort the students by their names."), MessageId("Sort by Name"),
        MessageId("Sorting by Name")),
    Key<&StudentView::getGender, GenderPrefix>(
        MessageId("\n\tTo sort the students by their Genders."), MessageId("Sort by Gender"),
        MessageId("Sorting by Gender")),
    Key<&StudentView::getPhone, TextPrefix<&StudentView::getPhone>>(
        MessageId("\n\tTo sort the students by their Phones."), MessageId("Sort by Phone"),
        MessageId("Sorting by Phone")),
    Key<&StudentView::getWechat, TextPrefix<&StudentView::getWechat>>(
        MessageId("\n\tTo sort the students by their Wechats."), MessageId("Sort by WeChat"),
        MessageId("Sorting by WeChat")),
    Key<&StudentView::getDormitory, TextPrefix<&StudentView::getDormitory>>(
        MessageId("\n\tTo sort the students by their Dormitory."), MessageId("Sort by Dormitory"),
        MessageId("Sorting by Dormitory")),
    Key<&StudentView::getScore, ScorePrefix>(MessageId("\n\tTo sort the students by their Scores."),
                                             MessageId("Sort by Score"),
                                             MessageId("Sorting by Score")),
};

namespace {

// The steps of a sort, weighed by what each took on rosters of millions:
// the sort of the key prefixes (the students spread into buckets, then the
// buckets sorted), and the students' move to their new order.
const std::vector<double> kSortSteps = {60, 38};

// Rosters of this many students or more are sorted by positions of 64 bits
// with the full comparison alone.
constexpr std::size_t kLargestForPrefixes = std::size_t{1} << 31;

}  // namespace

// Sorts the roster as std::sort with the comparison would (equal keys in any
// order), but moves each student's record once and no text: a small array
// of key prefixes and positions is sorted, then the records are put in that
// order.
void SortRoster(Roster& roster, const SortKey& key, bool ascending, std::size_t inTwoFrom) {
  Comparison full = ascending ? key.ascending : key.descending;
  const std::size_t n = roster.size();
  LongWork work(key.progress, kSortSteps);
  auto byKey = [&](std::size_t units) {
    std::size_t compared = 0;
    return [&full, &roster, compared, units](std::size_t a, std::size_t b) mutable {
      if (++compared % units == 0) {
        Checkpoint();
        ProgressAdd(units);
      }
      return full(roster[a], roster[b]);
    };
  };
  if (n >= kLargestForPrefixes || n < inTwoFrom) {
    // Too many for the positions of the sort engine, or few enough for one
    // thread: the full comparison alone.
    std::vector<std::size_t> from(n);
    for (std::size_t i = 0; i < from.size(); ++i) from[i] = i;
    const double count = static_cast<double>(n);
    ProgressStep(n < 2 ? 0 : static_cast<std::uint64_t>(1.1 * count * std::log2(count)));
    std::sort(from.begin(), from.end(), byKey(kProgressPiece));
    ProgressStep(Roster::kReorderUnits * n);
    roster.Reorder(from);
    return;
  }
  // The prefixes are made twice (the students are spread into buckets as
  // they are counted), then the buckets sorted: on every core.
  ProgressStep(3 * n);
  std::vector<std::uint32_t> from;
  try {
    from = SortByPrefix(
        n, [&](std::size_t i) { return key.prefix(roster[i]); },
        [&](std::size_t a, std::size_t b) {
          if (SignalPending()) throw SortStopped{};
          return full(roster[a], roster[b]);
        },
        !ascending, [](std::size_t units) { ProgressAdd(units); });
  } catch (const SortStopped&) {
    Checkpoint();  // throws for the signal noted
  }
  // From here on the students are put in order, all of them: not stopped.
  Checkpoint();
  ProgressStep(Roster::kReorderUnits * n);
  roster.Reorder(from);
}

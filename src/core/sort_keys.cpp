#include "core/sort_keys.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/collation.h"
#include "core/interrupt.h"
#include "core/messages.h"
#include "core/progress.h"
#include "core/roster.h"
#include "core/two_threads.h"

namespace {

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

template <auto Field>
std::string_view FieldText(const StudentView& stu) {
  return (stu.*Field)();
}

template <auto Field, PrefixOf prefix>
constexpr SortKey Key(const char* intro, const char* menuItem, const char* progress) {
  TextOf text = nullptr;  // the gender and the score are no texts
  if constexpr (std::is_same_v<decltype(KeyOf<Field>(std::declval<StudentView>())),
                               std::string_view>) {
    text = FieldText<Field>;
  }
  return {intro, menuItem, {progress}, Ascending<Field>, Descending<Field>, prefix, text};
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

// One student in the sort: its key's prefix and its position in the roster,
// whose top bit tells that the prefix is the whole key.
struct Entry {
  std::uint64_t high;
  std::uint32_t low;
  std::uint32_t position;
};
constexpr std::uint32_t kWholeKey = 1u << 31;

// One student in a sort by the Chinese collation: the first 20 bytes of its
// text's sort key (core/collation.h), and its position as above.
struct CollatedEntry {
  std::uint64_t first;
  std::uint64_t second;
  std::uint32_t third;
  std::uint32_t position;
};

template <typename AnyEntry>
std::uint32_t PositionOf(const AnyEntry& entry) {
  return entry.position & ~kWholeKey;
}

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
template <typename AnyEntry, typename Less>
std::vector<std::uint32_t> SortedPositions(std::span<AnyEntry> entries, Less less,
                                           std::size_t inTwoFrom) {
  std::vector<std::uint32_t> positions(entries.size());
  if (entries.size() < inTwoFrom) {
    ProgressStep(ExpectedComparisons(entries.size()));
    std::size_t compared = 0;
    std::sort(entries.begin(), entries.end(), Counted(less, compared));
    ProgressStep(0);  // no halves to merge
    for (std::size_t i = 0; i < entries.size(); ++i) positions[i] = PositionOf(entries[i]);
    return positions;
  }
  const std::size_t half = entries.size() / 2;
  const AnyEntry* const left = entries.data();
  const AnyEntry* const right = left + half;
  const AnyEntry* const end = left + entries.size();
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
        const AnyEntry* a = right;
        const AnyEntry* b = end;
        for (std::size_t k = entries.size(); k > half; --k) {
          positions[k - 1] =
              PositionOf(a != left && (b == right || less(*(b - 1), *(a - 1))) ? *--a : *--b);
          if (k % kProgressPiece == 0) ProgressAdd(kProgressPiece);
        }
      },
      [&] {
        const AnyEntry* a = left;
        const AnyEntry* b = right;
        for (std::size_t k = 0; k < half; ++k) {
          positions[k] = PositionOf(b != end && (a == right || less(*b, *a)) ? *b++ : *a++);
          if ((k + 1) % kProgressPiece == 0) ProgressAdd(kProgressPiece);
        }
      });
  return positions;
}

// Sorts the roster by a text under the Chinese collation, as SortRoster
// does by the bytes: each text's sort key is made once, on every thread
// that the sort uses, and its first 20 bytes kept in the entry; texts whose
// keys tie there and go on are compared by their whole keys, which keys
// makes (for one thread at a time: such ties are few).
void SortByCollation(Roster& roster, TextOf text, bool ascending, std::size_t inTwoFrom,
                     ChineseKeys& keys) {
  const std::size_t n = roster.size();
  std::mutex tied;
  auto order = [&](std::size_t a, std::size_t b) {
    std::lock_guard<std::mutex> lock(tied);
    const int compared = keys.Compare(text(roster[a]), text(roster[b]));
    return ascending ? compared < 0 : compared > 0;
  };
  if (n >= kWholeKey) {  // too many for the positions of the entries
    std::vector<std::size_t> from(n);
    for (std::size_t i = 0; i < from.size(); ++i) from[i] = i;
    ProgressStep(0);  // no prefixes
    ProgressStep(ExpectedComparisons(n));
    auto less = [&](std::size_t a, std::size_t b) {
      Checkpoint();
      return order(a, b);
    };
    std::size_t compared = 0;
    std::sort(from.begin(), from.end(), Counted(less, compared));
    ProgressStep(0);  // no halves to merge
    ProgressStep(Roster::kReorderUnits * n);
    roster.Reorder(from);
    return;
  }
  std::unique_ptr<CollatedEntry[]> entries(new CollatedEntry[n]);
  ProgressStep(n);
  // The keys take a while to make: a signal stops their making too.
  auto fill = [&](ChineseKeys& keys, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const KeyPrefix prefix = PrefixOfKey(keys.Key(text(roster[i])));
      entries[i] = {prefix.first, prefix.second, prefix.third,
                    static_cast<std::uint32_t>(i) | (prefix.whole ? kWholeKey : 0u)};
      if ((i + 1) % kProgressPiece == 0) {
        ProgressAdd(kProgressPiece);
        if (SignalPending()) throw SortStopped{};
      }
    }
  };
  auto prefixOrder = [](const CollatedEntry& a, const CollatedEntry& b) {
    return Compare(KeyPrefix{a.first, a.second, a.third, false},
                   KeyPrefix{b.first, b.second, b.third, false});
  };
  std::vector<std::uint32_t> from;
  try {
    if (n < inTwoFrom) {
      fill(keys, 0, n);
    } else {
      RunBoth([&] { fill(keys, 0, n / 2); },
              [&] {
                ChineseKeys own(keys.encoding());
                if (!own.available()) throw std::bad_alloc();  // the first opened: no memory
                fill(own, n / 2, n);
              });
    }
    from = SortedPositions(
        std::span<CollatedEntry>(entries.get(), n),
        [&](const CollatedEntry& a, const CollatedEntry& b) {
          if (SignalPending()) throw SortStopped{};
          if (const int compared = prefixOrder(a, b); compared != 0) {
            return ascending ? compared < 0 : compared > 0;
          }
          if (a.position & b.position & kWholeKey) return false;
          return order(PositionOf(a), PositionOf(b));
        },
        inTwoFrom);
  } catch (const SortStopped&) {
    Checkpoint();  // throws for the signal noted
  }
  // From here on the students are put in order, all of them: not stopped.
  Checkpoint();
  entries.reset();  // less memory while the records move
  ProgressStep(Roster::kReorderUnits * n);
  roster.Reorder(from);
}

}  // namespace

// Sorts the roster as std::sort with the comparison would (equal keys in any
// order), but moves each student's record once and no text: a small array
// of key prefixes and positions is sorted, then the records are put in that
// order.
void SortRoster(Roster& roster, const SortKey& key, bool ascending, std::size_t inTwoFrom) {
  Comparison full = ascending ? key.ascending : key.descending;
  const std::size_t n = roster.size();
  LongWork work(key.progress, kSortSteps);
  if (key.text != nullptr && CollationInUse().collation == Collation::Chinese) {
    ChineseKeys keys(CollationInUse().encoding);
    if (keys.available()) {
      SortByCollation(roster, key.text, ascending, inTwoFrom, keys);
      return;
    }
  }
  if (n >= kWholeKey) {  // too many for the positions of the entries
    std::vector<std::size_t> from(n);
    for (std::size_t i = 0; i < from.size(); ++i) from[i] = i;
    ProgressStep(0);  // no prefixes
    ProgressStep(ExpectedComparisons(n));
    auto less = [&](std::size_t a, std::size_t b) {
      Checkpoint();
      return full(roster[a], roster[b]);
    };
    std::size_t compared = 0;
    std::sort(from.begin(), from.end(), Counted(less, compared));
    ProgressStep(0);  // no halves to merge
    ProgressStep(Roster::kReorderUnits * n);
    roster.Reorder(from);
    return;
  }
  // Not cleared when made: every entry is written, a large roster's on both
  // cores.
  std::unique_ptr<Entry[]> entries(new Entry[n]);
  ProgressStep(n);
  auto fill = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      Prefix prefix = key.prefix(roster[i]);
      entries[i] = {prefix.high, prefix.low,
                    static_cast<std::uint32_t>(i) | (prefix.wholeKey ? kWholeKey : 0u)};
      if ((i + 1) % kProgressPiece == 0) ProgressAdd(kProgressPiece);
    }
  };
  if (n < inTwoFrom) {
    fill(0, n);
  } else {
    RunBoth([&] { fill(0, n / 2); }, [&] { fill(n / 2, n); });
  }
  auto before = [](const Entry& a, const Entry& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  };
  std::vector<std::uint32_t> from;
  try {
    from = SortedPositions(
        std::span<Entry>(entries.get(), n),
        [&](const Entry& a, const Entry& b) {
          if (SignalPending()) throw SortStopped{};
          if (a.high != b.high || a.low != b.low) return ascending ? before(a, b) : before(b, a);
          if (a.position & b.position & kWholeKey) return false;
          return full(roster[PositionOf(a)], roster[PositionOf(b)]);
        },
        inTwoFrom);
  } catch (const SortStopped&) {
    Checkpoint();  // throws for the signal noted
  }
  // From here on the students are put in order, all of them: not stopped.
  Checkpoint();
  entries.reset();  // less memory while the records move
  ProgressStep(Roster::kReorderUnits * n);
  roster.Reorder(from);
}

#include "core/sort_keys.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stop_token>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/collation.h"
#include "core/interrupt.h"
#include "core/messages.h"
#include "core/progress.h"
#include "core/roster.h"
#include "core/sort_engine.h"
#include "core/work_pool.h"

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

// The steps of a sort, weighed by what each took on rosters of millions:
// the sort of the key prefixes (the students spread into buckets, then the
// buckets sorted; for a collation, the keys made first), and the students'
// move to their new order.
const std::vector<double> kSortSteps = {60, 38};

// Rosters of this many students or more are sorted by positions of 64 bits
// with the full comparison alone.
constexpr std::size_t kLargestForPrefixes = std::size_t{1} << 31;

// What a collation key counts while it is made: several times a student's
// share of the sort engine's work (three units), which reads its prefix.
constexpr std::uint64_t kKeyUnits = 4;

// Sorts the roster by less, a comparison of positions, on the calling
// thread alone, then moves the students.
template <typename Less>
void SortByComparison(Roster& roster, const Less& less) {
  const std::size_t n = roster.size();
  std::vector<std::size_t> from(n);
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = i;
  const double count = static_cast<double>(n);
  ProgressStep(n < 2 ? 0 : static_cast<std::uint64_t>(1.1 * count * std::log2(count)));
  std::size_t compared = 0;
  std::sort(from.begin(), from.end(), [&](std::size_t a, std::size_t b) {
    if (++compared % kProgressPiece == 0) {
      Checkpoint();
      ProgressAdd(kProgressPiece);
    }
    return less(a, b);
  });
  ProgressStep(Roster::kReorderUnits * n);
  roster.Reorder(from);
}

// Sorts the roster by sorted(), which returns the place each student goes
// to in the new order, from the sort engine on every core (core/sort_engine.h)
// and may throw SortStopped, then moves the students. A signal stops the
// sort and keeps the order.
template <typename Sorted>
void SortByEngine(Roster& roster, const Sorted& sorted) {
  std::unique_ptr<std::uint32_t[]> to;
  try {
    to = sorted();
  } catch (const SortStopped&) {
    Checkpoint();  // throws for the signal noted
  }
  // From here on the students are put in order, all of them: not stopped.
  Checkpoint();
  if (to == nullptr) return;  // stopped for a signal already dealt with: the order is kept
  ProgressStep(Roster::kReorderUnits * roster.size());
  roster.ReorderTo(std::move(to));
}

// A tie of two prefixes, compared by tieLess unless a signal stops the sort.
template <typename TieLess>
auto StoppableTie(const TieLess& tieLess) {
  return [&tieLess](std::size_t a, std::size_t b) {
    if (SignalPending()) throw SortStopped{};
    return tieLess(a, b);
  };
}

void CountProgress(std::size_t units) {
  ProgressAdd(units);
}

// Sorts the roster by a text under the Chinese collation, as SortRoster
// does by the bytes: each text's sort key is made once, on every core the
// sort uses (one collator each) or on the calling thread alone for fewer
// than inPartsFrom students, and its first 20 bytes kept as the student's
// entry of the sort engine, which sorts those in place; texts whose keys tie
// there and go on are compared by their whole keys, which keys makes (for
// one thread at a time: such ties are few).
void SortByCollation(Roster& roster, TextOf text, bool ascending, std::size_t inPartsFrom,
                     ChineseKeys& keys) {
  using sort_engine::WideEntry;
  const std::size_t n = roster.size();
  std::mutex tied;
  auto order = [&](std::size_t a, std::size_t b) {
    std::lock_guard<std::mutex> lock(tied);
    const int compared = keys.Compare(text(roster[a]), text(roster[b]));
    return ascending ? compared < 0 : compared > 0;
  };
  if (n >= kLargestForPrefixes) {  // too many for the positions of the engine
    SortByComparison(roster, order);
    return;
  }
  // The keys take a while to make: a signal stops their making too.
  auto fill = [&](WideEntry* entries, ChineseKeys& own, std::size_t from, std::size_t to,
                  const std::stop_token& stop) {
    for (std::size_t i = from; i < to; ++i) {
      entries[i] = WideEntry::Of(WideBytesPrefix(own.Key(text(roster[i]))), !ascending,
                                 static_cast<std::uint32_t>(i));
      if ((i + 1) % kProgressPiece == 0) {
        ProgressAdd(kKeyUnits * kProgressPiece);
        if (PartStopped(stop)) throw SortStopped{};
      }
    }
  };
  ProgressStep((kKeyUnits + 3) * n);
  SortByEngine(roster, [&] {
    std::unique_ptr<WideEntry[]> entries(new WideEntry[n]);
    if (n < inPartsFrom) {
      fill(entries.get(), keys, 0, n, {});
    } else {
      const std::size_t parts = PartsFor(n, kProgressPiece);
      Pool().Run(parts, [&](std::size_t part, std::stop_token stop) {
        ChineseKeys own(keys.encoding());
        if (!own.available()) throw std::bad_alloc();  // the first opened: no memory
        fill(entries.get(), own, PartBegin(n, parts, part), PartBegin(n, parts, part + 1), stop);
      });
    }
    return SortEntriesTo(std::move(entries), n, StoppableTie(order), CountProgress);
  });
}

}  // namespace

// Sorts the roster as std::sort with the comparison would (equal keys in any
// order), but moves each student's record once and no text: a small array
// of key prefixes and positions is sorted, then the records are put in that
// order.
void SortRoster(Roster& roster, const SortKey& key, bool ascending, std::size_t inPartsFrom) {
  Comparison full = ascending ? key.ascending : key.descending;
  const std::size_t n = roster.size();
  LongWork work(key.progress, kSortSteps);
  if (key.text != nullptr && CollationInUse().collation == Collation::Chinese) {
    ChineseKeys keys(CollationInUse().encoding);
    if (keys.available()) {
      SortByCollation(roster, key.text, ascending, inPartsFrom, keys);
      return;
    }
  }
  auto byKey = [&](std::size_t a, std::size_t b) { return full(roster[a], roster[b]); };
  if (n >= kLargestForPrefixes || n < inPartsFrom) {
    // Too many for the positions of the sort engine, or few enough for one
    // thread: the full comparison alone.
    SortByComparison(roster, byKey);
    return;
  }
  // The prefixes are made twice (the students are spread into buckets as
  // they are counted), then the buckets sorted: on every core.
  ProgressStep(3 * n);
  SortByEngine(roster, [&] {
    return SortByPrefixTo(
        n, [&](std::size_t i) { return key.prefix(roster[i]); }, StoppableTie(byKey), !ascending,
        CountProgress);
  });
}

// Sorting many students on every core by keys that begin with a prefix of
// fixed width: twelve bytes of a text, a score or a gender, or the first
// bytes of a key of its own that each student has (a byte string that
// orders as the students should, such as a collation key).
//
// The students are first spread into 65,536 buckets by the first 16 bits of
// their prefix, in two walks over them on every core (one counts, one writes
// each entry straight to its place, so no second array is needed); buckets
// that hold a large share are spread again by the next 16 bits, in place.
// The buckets are then sorted at once, the largest first, by the rest of
// the prefix and, where prefixes are equal and not the whole key, by a full
// comparison. The sort gives the positions in their new order, or the place
// each position goes to.
//
// A prefix is twelve bytes (SortPrefix: texts, scores, genders, whose
// prefixes cost little and are made twice, and whose entries leave out the
// 16 bits their bucket tells: 12 bytes a student) or twenty (WideSortPrefix:
// the keys of a collation, which are long, made once beforehand and read:
// 24 bytes a student).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stop_token>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/work_pool.h"
#include "platform/memory.h"

// The start of a key as numbers that order as the key does.
struct SortPrefix {
  std::uint64_t high;
  std::uint32_t low;
  bool wholeKey;  // the prefix holds the whole key: equal prefixes are equal keys
};

// The same of twenty bytes.
struct WideSortPrefix {
  std::uint64_t high;
  std::uint64_t middle;
  std::uint32_t low;
  bool wholeKey;
};

// The first twelve bytes of a byte string, shorter ones padded with zero
// bytes; the whole key when it is no longer and holds no zero byte (which
// would look like padding).
inline SortPrefix BytesPrefix(std::string_view text) {
  unsigned char bytes[12] = {};
  std::memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes));
  SortPrefix prefix{0, 0, text.size() <= 12 && std::memchr(text.data(), 0, text.size()) == nullptr};
  for (std::size_t i = 0; i < 8; ++i) prefix.high = (prefix.high << 8) | bytes[i];
  for (std::size_t i = 8; i < 12; ++i) prefix.low = (prefix.low << 8) | bytes[i];
  return prefix;
}

// The first twenty bytes, as above.
inline WideSortPrefix WideBytesPrefix(std::string_view text) {
  unsigned char bytes[20] = {};
  std::memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes));
  WideSortPrefix prefix{0, 0, 0,
                        text.size() <= 20 && std::memchr(text.data(), 0, text.size()) == nullptr};
  for (std::size_t i = 0; i < 8; ++i) prefix.high = (prefix.high << 8) | bytes[i];
  for (std::size_t i = 8; i < 16; ++i) prefix.middle = (prefix.middle << 8) | bytes[i];
  for (std::size_t i = 16; i < 20; ++i) prefix.low = (prefix.low << 8) | bytes[i];
  return prefix;
}

// Thrown out of a sort whose parts saw a stop (a signal, or another part's
// failure): the sort is dropped.
struct SortStopped {};

namespace sort_engine {

inline constexpr std::uint32_t kWholeKey = 1u << 31;
inline constexpr unsigned kBits = 16;
inline constexpr std::size_t kBuckets = std::size_t{1} << kBits;
inline constexpr std::size_t kBlock = std::size_t{1} << 14;  // students between looks at a stop

// One student in the sort of a twelve-byte prefix, once it is in its
// bucket: the prefix's 64 bits after the 16 that the bucket tells (inverted
// for a descending sort, so that smaller always comes first), and its
// position, whose top bit tells that the prefix is the whole key. 12 bytes;
// the last two bytes of the prefix are read again where they matter.
struct Entry {
  std::uint32_t high;
  std::uint32_t low;
  std::uint32_t position;

  std::uint64_t Bits() const { return std::uint64_t{high} << 32 | low; }
  // Where the next 16 bits lie in Bits().
  static constexpr unsigned kNextShift = 64 - kBits;

  static std::size_t BucketOf(const SortPrefix& p, bool descending) {
    return (descending ? ~p.high : p.high) >> (64 - kBits);
  }
  static Entry Of(const SortPrefix& p, bool descending, std::uint32_t position) {
    const std::uint64_t high = descending ? ~p.high : p.high;
    const std::uint32_t low = descending ? ~p.low : p.low;
    const std::uint64_t bits = high << kBits | low >> (32 - kBits);
    // The whole key when the bytes left out are padding.
    const bool whole = p.wholeKey && (p.low & ((1u << (32 - kBits)) - 1)) == 0;
    return {static_cast<std::uint32_t>(bits >> 32), static_cast<std::uint32_t>(bits),
            position | (whole ? kWholeKey : 0u)};
  }
};

// A student with the whole twelve bytes of its prefix, for the students
// whose Entry ties. 16 bytes.
struct FullEntry {
  std::uint64_t high;
  std::uint32_t low;
  std::uint32_t position;

  static FullEntry Of(const SortPrefix& p, bool descending, std::uint32_t position) {
    return {descending ? ~p.high : p.high, descending ? ~p.low : p.low,
            position | (p.wholeKey ? kWholeKey : 0u)};
  }
  // Three-way comparison of the prefixes.
  friend int ComparePrefixes(const FullEntry& a, const FullEntry& b) {
    if (a.high != b.high) return a.high < b.high ? -1 : 1;
    if (a.low != b.low) return a.low < b.low ? -1 : 1;
    return 0;
  }
};

// A student with a prefix of twenty bytes, made before the students are
// spread into their buckets. 24 bytes.
struct WideEntry {
  std::uint64_t high;
  std::uint64_t middle;
  std::uint32_t low;
  std::uint32_t position;

  std::uint64_t Bits() const { return high; }
  static constexpr unsigned kNextShift = 64 - 2 * kBits;

  static std::size_t BucketOf(const WideSortPrefix& p, bool descending) {
    return (descending ? ~p.high : p.high) >> (64 - kBits);
  }
  static WideEntry Of(const WideSortPrefix& p, bool descending, std::uint32_t position) {
    return {descending ? ~p.high : p.high, descending ? ~p.middle : p.middle,
            descending ? ~p.low : p.low, position | (p.wholeKey ? kWholeKey : 0u)};
  }
  friend int ComparePrefixes(const WideEntry& a, const WideEntry& b) {
    if (a.high != b.high) return a.high < b.high ? -1 : 1;
    if (a.middle != b.middle) return a.middle < b.middle ? -1 : 1;
    if (a.low != b.low) return a.low < b.low ? -1 : 1;
    return 0;
  }
};

// Orders entries by their prefixes and, where prefixes are equal and not
// both whole keys, by tieLess of their positions.
template <typename Entry, typename TieLess>
auto LessOf(const TieLess& tieLess) {
  return [&tieLess](const Entry& a, const Entry& b) {
    if (const int compared = ComparePrefixes(a, b); compared != 0) return compared < 0;
    if (a.position & b.position & kWholeKey) return false;
    return tieLess(a.position & ~kWholeKey, b.position & ~kWholeKey);
  };
}

// Spreads the entries of [begin, end) in place into kBuckets buckets by 16
// bits of Bits() from shift up, and adds each bucket's range to ranges.
template <typename Entry, typename Stopped = bool (*)()>
void SpreadInPlace(
    Entry* begin, Entry* end, unsigned shift, std::vector<std::pair<Entry*, Entry*>>& ranges,
    const Stopped& stopped = [] { return false; }) {
  std::vector<std::size_t> start(kBuckets + 1, 0);
  auto bucket = [shift](const Entry& e) { return (e.Bits() >> shift) & (kBuckets - 1); };
  for (Entry* e = begin; e != end; ++e) ++start[bucket(*e) + 1];
  for (std::size_t b = 1; b <= kBuckets; ++b) start[b] += start[b - 1];
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  for (std::size_t b = 0; b < kBuckets; ++b) {
    if (b % 1024 == 0 && stopped()) throw SortStopped{};
    while (next[b] < start[b + 1]) {
      Entry held = begin[next[b]];
      std::size_t home = bucket(held);
      while (home != b) {
        std::swap(held, begin[next[home]++]);
        home = bucket(held);
      }
      begin[next[b]++] = held;
    }
  }
  for (std::size_t b = 0; b < kBuckets; ++b) {
    if (start[b + 1] - start[b] > 1) ranges.emplace_back(begin + start[b], begin + start[b + 1]);
  }
}

// Sorts the buckets, the ranges of entries given (each holding at least two),
// on every core: sortRange(first, last) sorts one. The entries' own array
// holds count entries.
template <typename Entry, typename SortRange, typename Count>
void SortBuckets(std::size_t count, const std::vector<std::pair<Entry*, Entry*>>& buckets,
                 const SortRange& sortRange, const Count& counted) {
  WorkPool& pool = Pool();
  // A large bucket (more than a part's share) is spread again first, by the
  // next 16 bits.
  const std::size_t large = std::max<std::size_t>(kBlock, count / (4 * pool.Width()));
  std::vector<std::pair<Entry*, Entry*>> ranges, largeRanges;
  for (const auto& bucket : buckets) {
    auto& to =
        static_cast<std::size_t>(bucket.second - bucket.first) > large ? largeRanges : ranges;
    to.push_back(bucket);
  }
  std::vector<std::vector<std::pair<Entry*, Entry*>>> respread(largeRanges.size());
  pool.Run(largeRanges.size(), [&](std::size_t r, std::stop_token stop) {
    if (PartStopped(stop)) throw SortStopped{};
    SpreadInPlace(largeRanges[r].first, largeRanges[r].second, Entry::kNextShift, respread[r]);
  });
  for (auto& pieces : respread) ranges.insert(ranges.end(), pieces.begin(), pieces.end());
  std::vector<std::vector<std::pair<Entry*, Entry*>>>().swap(respread);
  std::sort(ranges.begin(), ranges.end(),
            [](const auto& a, const auto& b) { return a.second - a.first > b.second - b.first; });
  // Parts take the ranges in turn, the largest first; each counts what it
  // sorted, and the students in no range (alone in their bucket) at the end.
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> sorted{0};
  pool.Run(pool.Width(), [&](std::size_t, std::stop_token stop) {
    for (std::size_t r; (r = next.fetch_add(1)) < ranges.size();) {
      if (PartStopped(stop)) throw SortStopped{};
      sortRange(ranges[r].first, ranges[r].second);
      const std::size_t n = static_cast<std::size_t>(ranges[r].second - ranges[r].first);
      sorted += n;
      counted(n);
    }
  });
  counted(count - sorted.load());
}

// What a sort gives: the positions in their new order (kFrom), or for each
// position the place it goes to (kTo).
enum class Gives { kFrom, kTo };

// The positions of the sorted entries, on every core.
template <typename Entry>
std::vector<std::uint32_t> PositionsOf(const Entry* entries, std::size_t count) {
  std::vector<std::uint32_t> positions(count);
  const std::size_t parts = PartsFor(count, kBlock * 4);
  Pool().Run(parts, [&](std::size_t part, std::stop_token) {
    const std::size_t end = PartBegin(count, parts, part + 1);
    for (std::size_t i = PartBegin(count, parts, part); i < end; ++i) {
      positions[i] = entries[i].position & ~kWholeKey;
    }
  });
  return positions;
}

// The place each position goes to, on every core.
template <typename Entry>
std::unique_ptr<std::uint32_t[]> PlacesOf(const Entry* entries, std::size_t count) {
  auto places = std::make_unique_for_overwrite<std::uint32_t[]>(count);
  const std::size_t parts = PartsFor(count, kBlock * 4);
  Pool().Run(parts, [&](std::size_t part, std::stop_token) {
    const std::size_t end = PartBegin(count, parts, part + 1);
    for (std::size_t i = PartBegin(count, parts, part); i < end; ++i) {
      places[entries[i].position & ~kWholeKey] = static_cast<std::uint32_t>(i);
    }
  });
  return places;
}

// The same for entries of twelve bytes, with less memory: each part first
// writes the positions of its entries over the start of its own entries,
// which the positions then join, and the entries' memory past them is
// given back before the places are made of them.
inline std::unique_ptr<std::uint32_t[]> PlacesOf(Entry* entries, std::size_t count) {
  static_assert(sizeof(Entry) == 3 * sizeof(std::uint32_t));
  if (count == 0) return std::make_unique<std::uint32_t[]>(0);
  // Every four bytes of the entries are a std::uint32_t of their own.
  std::uint32_t* const words = &entries->high;
  const std::size_t parts = PartsFor(count, kBlock * 4);
  Pool().Run(parts, [&](std::size_t part, std::stop_token) {
    const std::size_t begin = PartBegin(count, parts, part),
                      end = PartBegin(count, parts, part + 1);
    // Each write lands at or before the entry it reads.
    for (std::size_t i = begin; i < end; ++i) words[3 * begin + i - begin] = entries[i].position;
  });
  for (std::size_t part = 1; part < parts; ++part) {
    const std::size_t begin = PartBegin(count, parts, part),
                      end = PartBegin(count, parts, part + 1);
    std::memmove(words + begin, words + 3 * begin, (end - begin) * sizeof *words);
  }
  platform::AdviseMemory(words + count, words + 3 * count, platform::MemoryAdvice::Release);
  auto places = std::make_unique_for_overwrite<std::uint32_t[]>(count);
  platform::AdviseHugePages(places.get(), places.get() + count);
  Pool().Run(parts, [&](std::size_t part, std::stop_token) {
    const std::size_t end = PartBegin(count, parts, part + 1);
    for (std::size_t i = PartBegin(count, parts, part); i < end; ++i) {
      places[words[i] & ~kWholeKey] = static_cast<std::uint32_t>(i);
    }
  });
  return places;
}

template <Gives gives, typename Entry>
auto Result(Entry* entries, std::size_t count) {
  if constexpr (gives == Gives::kFrom) {
    return PositionsOf(entries, count);
  } else {
    return PlacesOf(entries, count);
  }
}

// SortByPrefix, giving either result.
template <Gives gives, typename PrefixOf, typename TieLess, typename Count>
auto SortByPrefix(std::size_t count, const PrefixOf& prefixOf, const TieLess& tieLess,
                  bool descending, const Count& counted) {
  using Prefix = std::remove_cvref_t<decltype(prefixOf(std::size_t{0}))>;
  constexpr bool kWide = std::is_same_v<Prefix, WideSortPrefix>;
  using Entry = std::conditional_t<kWide, WideEntry, sort_engine::Entry>;
  std::unique_ptr<Entry[]> entries(new Entry[count]);
  // Huge pages for the arrays of the sort: each is written all over at once,
  // so a page of 2 MB costs no more memory than its small pages would, and
  // one fault where they cost 512.
  platform::AdviseHugePages(entries.get(), entries.get() + count);
  WorkPool& pool = Pool();
  const std::size_t parts = PartsFor(count, kBlock);
  // The first walk counts each part's students in each bucket; the second
  // writes every entry to its bucket's place for that part.
  std::vector<std::vector<std::size_t>> at(parts);
  pool.Run(parts, [&](std::size_t part, std::stop_token stop) {
    std::vector<std::size_t>& counts = at[part];
    counts.assign(kBuckets, 0);
    const std::size_t end = PartBegin(count, parts, part + 1);
    for (std::size_t i = PartBegin(count, parts, part); i < end; ++i) {
      ++counts[Entry::BucketOf(prefixOf(i), descending)];
      if (i % kBlock == kBlock - 1) {
        if (PartStopped(stop)) throw SortStopped{};
        counted(kBlock);
      }
    }
  });
  std::size_t place = 0;
  std::vector<std::size_t> bucketStart(kBuckets + 1);
  for (std::size_t b = 0; b < kBuckets; ++b) {
    bucketStart[b] = place;
    for (std::size_t part = 0; part < parts; ++part) {
      const std::size_t n = at[part][b];
      at[part][b] = place;
      place += n;
    }
  }
  bucketStart[kBuckets] = place;
  pool.Run(parts, [&](std::size_t part, std::stop_token stop) {
    std::vector<std::size_t>& next = at[part];
    const std::size_t end = PartBegin(count, parts, part + 1);
    for (std::size_t i = PartBegin(count, parts, part); i < end; ++i) {
      const Prefix p = prefixOf(i);
      entries[next[Entry::BucketOf(p, descending)]++] =
          Entry::Of(p, descending, static_cast<std::uint32_t>(i));
      if (i % kBlock == kBlock - 1) {
        if (PartStopped(stop)) throw SortStopped{};
        counted(kBlock);
      }
    }
  });
  std::vector<std::vector<std::size_t>>().swap(at);
  std::vector<std::pair<Entry*, Entry*>> buckets;
  for (std::size_t b = 0; b < kBuckets; ++b) {
    if (bucketStart[b + 1] - bucketStart[b] < 2) continue;
    buckets.emplace_back(entries.get() + bucketStart[b], entries.get() + bucketStart[b + 1]);
  }
  if constexpr (kWide) {
    const auto less = LessOf<Entry>(tieLess);
    SortBuckets(
        count, buckets, [&](Entry* first, Entry* last) { std::sort(first, last, less); }, counted);
  } else {
    // A bucket is sorted by the ten bytes its entries hold; a run of equal
    // ones that are not all whole keys is sorted again by the whole twelve
    // bytes, read anew, and by tieLess where those tie too.
    const auto less = LessOf<FullEntry>(tieLess);
    SortBuckets(
        count, buckets,
        [&](Entry* first, Entry* last) {
          std::sort(first, last,
                    [](const Entry& a, const Entry& b) { return a.Bits() < b.Bits(); });
          std::vector<FullEntry> run;
          for (Entry* begin = first; begin != last;) {
            Entry* end = begin + 1;
            std::uint32_t whole = begin->position;
            for (; end != last && end->Bits() == begin->Bits(); ++end) whole &= end->position;
            if (end - begin > 1 && (whole & kWholeKey) == 0) {
              run.clear();
              for (Entry* e = begin; e != end; ++e) {
                const std::uint32_t position = e->position & ~kWholeKey;
                run.push_back(FullEntry::Of(prefixOf(position), descending, position));
              }
              std::sort(run.begin(), run.end(), less);
              for (std::size_t k = 0; k < run.size(); ++k) begin[k].position = run[k].position;
            }
            begin = end;
          }
        },
        counted);
  }
  return Result<gives>(entries.get(), count);
}

// SortEntries, giving either result.
template <Gives gives, typename Entry, typename TieLess, typename Count>
auto SortEntries(std::unique_ptr<Entry[]> entries, std::size_t count, const TieLess& tieLess,
                 const Count& counted) {
  std::vector<std::pair<Entry*, Entry*>> buckets;
  SpreadInPlace(entries.get(), entries.get() + count, 64 - kBits, buckets,
                [] { return PartStopped({}); });
  counted(2 * count);
  const auto less = LessOf<Entry>(tieLess);
  SortBuckets(
      count, buckets, [&](Entry* first, Entry* last) { std::sort(first, last, less); }, counted);
  return Result<gives>(entries.get(), count);
}

}  // namespace sort_engine

// Sorts the positions 0 .. count - 1 by their keys and returns them in that
// order; equal keys come in any order. prefixOf(i) gives the prefix of the
// key of position i, a SortPrefix or a WideSortPrefix (its numbers in the
// ascending order of the keys), and is called twice for each, on any
// thread, and once more for a student whose first ten bytes tie with
// another's and are not its whole key; tieLess(i, j) compares two positions
// whose prefixes are equal and not both whole keys, in the order wanted
// (descending already). tieLess may throw to stop the sort. count(units)
// counts the work done on the thread that did it: 2 * count units while the
// students are spread, then count while the buckets are sorted. Needs 16
// bytes a student besides (28 for the wide prefix).
template <typename PrefixOf, typename TieLess, typename Count>
std::vector<std::uint32_t> SortByPrefix(std::size_t count, const PrefixOf& prefixOf,
                                        const TieLess& tieLess, bool descending,
                                        const Count& counted) {
  return sort_engine::SortByPrefix<sort_engine::Gives::kFrom>(count, prefixOf, tieLess, descending,
                                                              counted);
}

// The same, but gives the place each position goes to in the new order (to
// Roster::ReorderTo). Needs 12 bytes a student besides (28 for the wide
// prefix): the twelve-byte entries give back all but their positions before
// the places are made of those.
template <typename PrefixOf, typename TieLess, typename Count>
std::unique_ptr<std::uint32_t[]> SortByPrefixTo(std::size_t count, const PrefixOf& prefixOf,
                                                const TieLess& tieLess, bool descending,
                                                const Count& counted) {
  return sort_engine::SortByPrefix<sort_engine::Gives::kTo>(count, prefixOf, tieLess, descending,
                                                            counted);
}

// Sorts count entries already made, in the order of their positions, as
// SortByPrefix sorts what it makes: they are spread into their buckets in
// place, on the calling thread, so that no second array is needed. For keys
// made once and kept only as entries (a collation's): 4 bytes a student
// besides the entries.
template <typename Entry, typename TieLess, typename Count>
std::vector<std::uint32_t> SortEntries(std::unique_ptr<Entry[]> entries, std::size_t count,
                                       const TieLess& tieLess, const Count& counted) {
  return sort_engine::SortEntries<sort_engine::Gives::kFrom>(std::move(entries), count, tieLess,
                                                             counted);
}

// The same, giving the place each position goes to, as SortByPrefixTo.
template <typename Entry, typename TieLess, typename Count>
std::unique_ptr<std::uint32_t[]> SortEntriesTo(std::unique_ptr<Entry[]> entries, std::size_t count,
                                               const TieLess& tieLess, const Count& counted) {
  return sort_engine::SortEntries<sort_engine::Gives::kTo>(std::move(entries), count, tieLess,
                                                           counted);
}

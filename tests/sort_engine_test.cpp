#include "core/sort_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Keys that press on each step: a shared start longer than the prefix (ties
// for the full comparison), zero bytes, empty keys, one bucket holding most
// students (spread again), many equal keys, and keys that differ only past
// the first ten bytes.
std::vector<std::string> Keys(std::size_t count, int kind) {
  std::mt19937 random(7 + kind);
  std::vector<std::string> keys(count);
  for (std::string& key : keys) {
    const unsigned r = random();
    switch (kind) {
      case 0:  // like names: a few common starts
        key = std::string(1, static_cast<char>('A' + r % 26)) + "hang" + std::to_string(r % 9973);
        break;
      case 1:  // long shared start, then the difference
        key = "SameSameSameSameSame" + std::to_string(r % 1000);
        break;
      case 2:  // zero bytes and empty keys
        key = std::string(r % 3, '\0') + std::string(r % 2, 'a') + std::string(r % 4, '\0');
        break;
      case 3:  // bytes above 127 (UTF-8), all in one first bucket
        key = "\xe5\xbc\xa0" + std::string(1, static_cast<char>(r % 256)) + std::to_string(r % 50);
        break;
      case 5:  // eleven or twelve bytes that differ only in the last ones, some whole
        key = "TenBytes10" + std::string(1 + r % 2, static_cast<char>('a' + r % 3)) +
              std::string(r % 5 == 0, '\0');
        break;
      default:  // all equal
        key = "equal";
    }
  }
  return keys;
}

// Checks that order holds every position once, in the order of the keys,
// and that the work counted lies between one and three units a student.
void ExpectOrdered(const std::vector<std::string>& keys, bool descending,
                   const std::vector<std::uint32_t>& order, std::size_t units) {
  const std::size_t count = keys.size();
  ASSERT_EQ(order.size(), count);
  std::vector<bool> seen(count);
  for (std::uint32_t p : order) {
    ASSERT_LT(p, count);
    ASSERT_FALSE(seen[p]);
    seen[p] = true;
  }
  for (std::size_t i = 1; i < count; ++i) {
    const std::string& a = keys[order[i - 1]];
    const std::string& b = keys[order[i]];
    ASSERT_FALSE(descending ? a < b : b < a) << i;
  }
  EXPECT_LE(units, 3 * count);
  EXPECT_GE(units, count);
}

// The same with the twenty-byte entries made first and sorted in place
// (SortEntries), as a collation's keys are.
void ExpectEntriesOrder(const std::vector<std::string>& keys, bool descending,
                        WideSortPrefix (*wide)(std::string_view)) {
  const std::size_t count = keys.size();
  std::atomic<std::size_t> units{0};
  auto tieLess = [&](std::size_t a, std::size_t b) {
    return descending ? keys[b] < keys[a] : keys[a] < keys[b];
  };
  std::unique_ptr<sort_engine::WideEntry[]> entries(new sort_engine::WideEntry[count]);
  for (std::size_t i = 0; i < count; ++i) {
    entries[i] =
        sort_engine::WideEntry::Of(wide(keys[i]), descending, static_cast<std::uint32_t>(i));
  }
  const std::vector<std::uint32_t> order =
      SortEntries(std::move(entries), count, tieLess, [&](std::size_t n) { units += n; });
  ExpectOrdered(keys, descending, order, units.load());
}

template <typename PrefixOf>
void ExpectKeyOrder(const std::vector<std::string>& keys, bool descending,
                    const PrefixOf& prefixOf) {
  const std::size_t count = keys.size();
  std::atomic<std::size_t> units{0};
  const std::vector<std::uint32_t> order = SortByPrefix(
      count, [&](std::size_t i) { return prefixOf(keys[i]); },
      [&](std::size_t a, std::size_t b) {
        return descending ? keys[b] < keys[a] : keys[a] < keys[b];
      },
      descending, [&](std::size_t n) { units += n; });
  ExpectOrdered(keys, descending, order, units.load());
}

// Sorts by per-student byte strings (a key buffer, as collation gives) and
// checks the order against the keys themselves, both ways, with prefixes of
// twelve and of twenty bytes.
TEST(SortEngineTest, OrdersByKeyBytesLikeTheFullComparison) {
  for (std::size_t count : {0u, 1u, 2u, 1000u, 300000u}) {
    for (int kind = 0; kind <= 4; ++kind) {
      const std::vector<std::string> keys = Keys(count, kind);
      for (bool descending : {false, true}) {
        SCOPED_TRACE(testing::Message() << count << " " << kind << " " << descending);
        ExpectKeyOrder(keys, descending, BytesPrefix);
        ExpectKeyOrder(keys, descending, WideBytesPrefix);
        ExpectEntriesOrder(keys, descending, WideBytesPrefix);
      }
    }
  }
}

// The places each student goes to (SortByPrefixTo, SortEntriesTo) are the
// other side of the same order: the positions at those places are ordered.
TEST(SortEngineTest, GivesThePlacesOfTheOrder) {
  for (std::size_t count : {0u, 1u, 1000u, 300000u}) {
    for (int kind = 0; kind <= 5; ++kind) {
      const std::vector<std::string> keys = Keys(count, kind);
      for (bool descending : {false, true}) {
        SCOPED_TRACE(testing::Message() << count << " " << kind << " " << descending);
        std::atomic<std::size_t> units{0};
        auto counted = [&](std::size_t n) { units += n; };
        auto tieLess = [&](std::size_t a, std::size_t b) {
          return descending ? keys[b] < keys[a] : keys[a] < keys[b];
        };
        auto expectPlaces = [&](const std::unique_ptr<std::uint32_t[]>& places) {
          std::vector<std::uint32_t> order(count, static_cast<std::uint32_t>(count));
          for (std::size_t i = 0; i < count; ++i) {
            ASSERT_LT(places[i], count);
            ASSERT_EQ(order[places[i]], count) << "two students at place " << places[i];
            order[places[i]] = static_cast<std::uint32_t>(i);
          }
          ExpectOrdered(keys, descending, order, units.exchange(0));
        };
        expectPlaces(SortByPrefixTo(
            count, [&](std::size_t i) { return BytesPrefix(keys[i]); }, tieLess, descending,
            counted));
        std::unique_ptr<sort_engine::WideEntry[]> entries(new sort_engine::WideEntry[count]);
        for (std::size_t i = 0; i < count; ++i) {
          entries[i] = sort_engine::WideEntry::Of(WideBytesPrefix(keys[i]), descending,
                                                  static_cast<std::uint32_t>(i));
        }
        expectPlaces(SortEntriesTo(std::move(entries), count, tieLess, counted));
      }
    }
  }
}

// An exception in a comparison, or a stop seen by a part, ends the sort by
// an exception on the calling thread.
TEST(SortEngineTest, AStopOrAFailedComparisonEndsTheSort) {
  const std::vector<std::string> keys = Keys(200000, 1);
  auto prefixOf = [&](std::size_t i) { return BytesPrefix(keys[i]); };
  auto none = [](std::size_t) {};
  EXPECT_THROW(SortByPrefix(
                   keys.size(), prefixOf,
                   [](std::size_t, std::size_t) -> bool { throw std::runtime_error("compare"); },
                   false, none),
               std::runtime_error);
  static std::atomic<bool> signal{true};
  const PartStopHook before = SetPartStopHook([] { return signal.load(); });
  EXPECT_THROW(SortByPrefix(
                   keys.size(), prefixOf,
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; }, false, none),
               SortStopped);
  std::unique_ptr<sort_engine::WideEntry[]> entries(new sort_engine::WideEntry[keys.size()]);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    entries[i] =
        sort_engine::WideEntry::Of(WideBytesPrefix(keys[i]), false, static_cast<std::uint32_t>(i));
  }
  EXPECT_THROW(SortEntries(
                   std::move(entries), keys.size(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; }, none),
               SortStopped);
  SetPartStopHook(before);
}

}  // namespace

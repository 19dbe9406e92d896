#include "core/sort_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Keys that press on each step: a shared start longer than the prefix (ties
// for the full comparison), zero bytes, empty keys, one bucket holding most
// students (spread again), and many equal keys.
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
      default:  // all equal
        key = "equal";
    }
  }
  return keys;
}

// Sorts by per-student byte strings (a key buffer, as collation gives) and
// checks the order against the keys themselves, both ways, with prefixes of
// twelve and of twenty bytes.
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
  EXPECT_LE(units.load(), 3 * count);
  EXPECT_GE(units.load(), count);
}

TEST(SortEngineTest, OrdersByKeyBytesLikeTheFullComparison) {
  for (std::size_t count : {0u, 1u, 2u, 1000u, 300000u}) {
    for (int kind = 0; kind <= 4; ++kind) {
      const std::vector<std::string> keys = Keys(count, kind);
      for (bool descending : {false, true}) {
        SCOPED_TRACE(testing::Message() << count << " " << kind << " " << descending);
        ExpectKeyOrder(keys, descending, BytesPrefix);
        ExpectKeyOrder(keys, descending, WideBytesPrefix);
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
  SetPartStopHook(before);
}

}  // namespace

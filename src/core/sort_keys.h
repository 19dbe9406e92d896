// The sort keys of the roster, one row each: the field and its two
// comparisons, the texts of its sort command, the menu and the progress
// line. A new key is one new row of kSortKeys. And the sort engine, which
// puts the roster in a key's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/progress.h"
#include "core/roster.h"
#include "core/sort_engine.h"
#include "core/student.h"

// Tells whether a's key comes before b's: a strict weak ordering, never true
// for equal keys. Text keys compare as unsigned bytes, the gender as a
// signed character code, the score as a double.
using Comparison = bool (*)(const StudentView&, const StudentView&);

// The start of a key as numbers that order as the key does: twelve bytes of
// a text, or a whole gender or score (core/sort_engine.h).
using Prefix = SortPrefix;
using PrefixOf = Prefix (*)(const StudentView&);
// A text key's text, which a collation may order otherwise than its bytes.
using TextOf = std::string_view (*)(const StudentView&);

struct SortKey {
  const char* intro;     // what the sort command says first (a message)
  const char* menuItem;  // its command in the menu box (a message)
  ProgressTask progress;
  Comparison ascending;
  Comparison descending;  // ascending with its two students swapped
  PrefixOf prefix;
  TextOf text;  // the key's text; none for the gender and the score
};

// In the order of the menu: the student number, name, gender, phone, account
// id, dormitory and score.
inline constexpr std::size_t kSortKeyCount = 7;
extern const SortKey kSortKeys[kSortKeyCount];

// Rosters from this size on are sorted by the sort engine, in parts on every
// core; smaller ones by std::sort on the calling thread.
inline constexpr std::size_t kSortInPartsFrom = 1 << 16;

// Sorts the roster by key as std::sort with its comparison would (equal keys
// in any order), but moves each student's record once and no text. A text
// key under the Chinese collation (core/collation.h) sorts by its keys.
// Rosters of inPartsFrom students or more are sorted on every core (tests make
// it small), by the sort engine of core/sort_engine.h. Ctrl-C stops it
// before the students move (Interrupted), the order kept. The work counts on
// the long work it begins (core/progress.h).
void SortRoster(Roster& roster, const SortKey& key, bool ascending,
                std::size_t inPartsFrom = kSortInPartsFrom);

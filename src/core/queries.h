// Queries: the match rule that a typed query applies to each student, the
// two text conversions it needs, and the walk of the roster in blocks on
// every core that searches and statistics make.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/progress.h"
#include "core/roster.h"
#include "core/student.h"
#include "core/work_pool.h"

// A copy of str with the ASCII capitals lowered; other bytes are unchanged.
std::string ToLower(std::string str);

// The number written at the start of str (after white space); NaN, which
// equals no score, when none can be read or it is out of range.
double toDouble(std::string str);

// A typed query, prepared once so that matching every student of a large
// roster builds no strings.
struct Query {
  explicit Query(std::string typed);

  std::string typed;    // as typed; echoed in messages
  std::string lowered;  // ASCII capitals lowered
  char gender;          // 'M' for m or male, 'F' for f or female, else NUL
  double number;        // the number it starts with; NaN, which equals no score, if none
};

// How many of the seven tests hold for stu: the number, name, phone, account
// id and dormitory equal the query ignoring ASCII case, the query names a
// gender and the gender letters agree, the score equals the query's number.
// (A query that names no gender finds nobody by gender, not even a student
// whose gender byte is NUL.) Each test that holds is a hit
// of its own: hits are never merged.
int CountHits(const Query& query, const StudentView& stu);

// Searches and statistics walk the roster in blocks of this many students.
// The blocks are the same on any machine, so that what is added up block by
// block, then block after block, comes out the same on any number of cores.
inline constexpr std::size_t kWalkBlock = std::size_t{1} << 16;

// Calls walk(block, from, to) for the items [from, to) of every block of
// count items, block items each (the last may be shorter): on every core, in
// any order, each block once. The items walked count on the long work at
// hand. Ctrl-C stops the walk at the next block and then stops the command
// (a safe point, core/interrupt.h): blocks not walked are never looked at.
template <typename Walk>
void WalkInBlocks(std::size_t count, Walk&& walk, std::size_t block = kWalkBlock) {
  const std::size_t blocks = (count + block - 1) / block;
  auto one = [&](std::size_t i) {
    const std::size_t from = i * block, to = std::min(count, from + block);
    walk(i, from, to);
    ProgressAdd(to - from);
  };
  if (blocks == 1) {
    one(0);  // no thread is woken for a small roster
  } else if (blocks > 1) {
    Pool().Run(blocks, [&](std::size_t i, std::stop_token stop) {
      if (!PartStopped(stop)) one(i);
    });
  }
  Checkpoint();
}

// The positions of the students of roster, in order, each as many times as
// hits(student) says (0: not at all), found by WalkInBlocks: on every core,
// hits called on any thread.
template <typename Hits>
std::vector<std::size_t> PositionsWhere(const Roster& roster, Hits hits) {
  // Each block's are first kept as places within it, two bytes each.
  static_assert(kWalkBlock <= std::size_t{1} << 16, "a place within a block is 16 bits");
  std::vector<std::vector<std::uint16_t>> places((roster.size() + kWalkBlock - 1) / kWalkBlock);
  WalkInBlocks(roster.size(), [&](std::size_t i, std::size_t from, std::size_t to) {
    std::vector<std::uint16_t>& mine = places[i];
    for (std::size_t k = from; k < to; ++k) {
      for (int n = hits(roster[k]); n > 0; --n) {
        mine.push_back(static_cast<std::uint16_t>(k - from));
      }
    }
  });
  std::size_t total = 0;
  for (const std::vector<std::uint16_t>& mine : places) total += mine.size();
  std::vector<std::size_t> positions;
  positions.reserve(total);
  for (std::size_t i = 0; i < places.size(); ++i) {
    for (std::uint16_t place : places[i]) positions.push_back(i * kWalkBlock + place);
    std::vector<std::uint16_t>().swap(places[i]);
  }
  return positions;
}

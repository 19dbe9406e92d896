// Queries: the match rule that a typed query applies to each student, and
// the two text conversions it needs.
#pragma once

#include <string>

#include "core/student.h"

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

// Finding and editing students: the match rule that a typed query applies to
// each student, searching (menu 3), adding (menu 4), the find-then-act
// commands that modify (menu 5) or delete (menu 6) what a query found, and
// clearing the whole roster (menu 15).
#pragma once

#include <string>

#include "student.h"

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

void Search();
void AddStudent();
// Both return true; the menu ignores the result. At a terminal, Delete asks
// before it removes more than one student at once.
bool ModifyStudent();
bool DeleteStudent();
// Empties the roster after telling how many students it held. At a terminal
// a roster that holds students and has unsaved changes is emptied only
// when the user says y; false when it is kept.
bool ClearData();

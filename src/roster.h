// The roster: the one ordered sequence of students that every command works
// on, the command that empties it, and the two text conversions that matching
// a typed query needs.
#pragma once

#include <string>
#include <vector>

#include "student.h"

extern std::vector<Student> STU;

// Empties the roster after telling how many students it held (menu 15).
// Always returns true.
bool ClearData();

// A copy of str with the ASCII capitals lowered; other bytes are unchanged.
std::string ToLower(std::string str);

// The number written at the start of str (after white space); NaN, which
// equals no score, when none can be read or it is out of range.
double toDouble(std::string str);

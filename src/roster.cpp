#include "roster.h"

#include <limits>
#include <ostream>

#include "console.h"
#include "text.h"

std::vector<Student> STU;

bool ClearData() {
  setGreenonBlack();
  console().out() << "\n\tAll the " << STU.size() << " data has bee cleared.\n";
  setWhiteonBlack();
  std::vector<Student>().swap(STU);  // gives the memory of a large roster back
  return true;
}

std::string ToLower(std::string str) {
  for (char& c : str) c = LowerAscii(c);
  return str;
}

double toDouble(std::string str) {
  return ReadLeadingNumber(str).value_or(std::numeric_limits<double>::quiet_NaN());
}

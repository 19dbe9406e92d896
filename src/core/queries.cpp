#include "core/queries.h"

#include <limits>

#include "core/messages.h"
#include "core/text.h"

std::string ToLower(std::string str) {
  for (char& c : str) c = LowerAscii(c);
  return str;
}

double toDouble(std::string str) {
  return ReadLeadingNumber(str).value_or(std::numeric_limits<double>::quiet_NaN());
}

Query::Query(std::string text)
    : typed(std::move(text)), lowered(ToLower(typed)), gender(0), number(toDouble(typed)) {
  if (lowered == "m" || lowered == "male") gender = 'M';
  if (lowered == "f" || lowered == "female") gender = 'F';
  // A Chinese user names the gender in Chinese.
  if (SpokenLanguage() == Language::Chinese && gender == 0) gender = ChineseGenderLetter(typed);
}

namespace {

// EqualsLowered, its length compared here: most texts differ in it, and then
// no call is made.
bool Matches(std::string_view text, std::string_view lowered) {
  return text.size() == lowered.size() && EqualsLowered(text, lowered);
}

}  // namespace

int CountHits(const Query& query, const StudentView& stu) {
  return Matches(stu.getNo(), query.lowered) + Matches(stu.getName(), query.lowered) +
         Matches(stu.getPhone(), query.lowered) + Matches(stu.getWechat(), query.lowered) +
         Matches(stu.getDormitory(), query.lowered) +
         (query.gender != 0 && LowerAscii(stu.getGender()) == LowerAscii(query.gender)) +
         (stu.getScore() == query.number);
}

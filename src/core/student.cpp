/*
 * Builds student records, compares them, recognises gender words and lays a student out as one
 * listing row. The public AppendListingRow overloads, one for each kind of buffer, share
 * AppendRowAsShown, which picks one of four instantiations of AppendRow by the control mode and
 * the terminal's encoding. Both choices are thus settled once a row and not once a field.
 * AppendRow asks for the room of the whole row first and then fills it from left to right.
 */
#include "core/student.h"

#include "core/messages.h"
#include "core/text.h"

Student::Student(std::string no, std::string name, char gender, std::string phone,
                 std::string wechat, std::string dormitory, double score)
    : m_No(std::move(no)),
      m_Name(std::move(name)),
      m_Gender(gender),
      m_Phone(std::move(phone)),
      m_WeChat(std::move(wechat)),
      m_Dormitory(std::move(dormitory)),
      m_Score(score) {}

// Copies each viewed text into a string of its own, so the new student stays valid after the bytes
// behind stu move or go away.
Student::Student(const StudentView& stu)
    : m_No(stu.getNo()),
      m_Name(stu.getName()),
      m_Gender(stu.getGender()),
      m_Phone(stu.getPhone()),
      m_WeChat(stu.getWechat()),
      m_Dormitory(stu.getDormitory()),
      m_Score(stu.getScore()) {}

bool Student::setScore(double score) {
  if (score < 0) return false;
  m_Score = score;
  return true;
}

bool operator==(const StudentView& a, const StudentView& b) {
  return a.getNo() == b.getNo() && a.getName() == b.getName() && a.getPhone() == b.getPhone() &&
         a.getWechat() == b.getWechat() && a.getDormitory() == b.getDormitory() &&
         a.getScore() == b.getScore() && a.getGender() == b.getGender();
}

char ChineseGenderLetter(std::string_view text) {
  if (text == "\xE7\x94\xB7" || text == "\xC4\xD0") return 'M';  // 男
  if (text == "\xE5\xA5\xB3" || text == "\xC5\xAE") return 'F';  // 女
  return 0;
}

char ChineseGenderLetterAtStart(std::string_view text) {
  // 男 and 女 take three bytes in UTF-8, two in GBK.
  for (std::size_t length : {3, 2}) {
    // substr stops at the end of a shorter text, so a text of two bytes is simply tried whole both
    // times. For 男性 in GBK the first three bytes match nothing, then the first two, C4 D0, give
    // 'M'.
    if (char letter = ChineseGenderLetter(text.substr(0, length))) return letter;
  }
  return 0;
}

namespace {

// Looked up once, not for every row.
// TRANSLATORS: the gender words of a listing row, in 6 columns at most.
const FixedMessage kMale{MessageId("Male")};
const FixedMessage kFemale{MessageId("Female")};
// TRANSLATORS: the gender word of a letter other than M and F (so spelt
// since the program began).
const FixedMessage kUnknown{MessageId("Unkown")};

// Returns the whole message and not just its text, so that a row can take the word and its column
// count from the same place.
const FixedMessage& GenderMessage(char gender) {
  return gender == 'M' ? kMale : gender == 'F' ? kFemale : kUnknown;
}

}  // namespace

const char* GenderWord(char gender) {
  return GenderMessage(gender).text().data();
}

namespace {

template <ControlBytes controls, Encoding encoding, typename Out>
void AppendRow(Out& out, const StudentView& stu) {
  auto room = [](std::string_view text, std::size_t width) {
    return LineBuilder::Room(text, width, controls);
  };
  const FixedMessage& gender = GenderMessage(stu.getGender());
  // The 13 are the row's fixed bytes: four gaps of two spaces, the tab, three spaces and the line
  // end (8 + 1 + 3 + 1). A changed separator or width below must be changed here too.
  LineBuilder row(out, room(stu.getNo(), 8) + room(stu.getName(), 12) +
                           LineBuilder::Room(gender.text(), 6) + room(stu.getPhone(), 11) +
                           room(stu.getWechat(), 5) + room(stu.getDormitory(), 8) + 13 +
                           LineBuilder::kScoreRoom);
  row.Padded<controls, encoding>(stu.getNo(), 8, Adjust::Left);
  row.Text("  ");
  row.Padded<controls, encoding>(stu.getName(), 12, Adjust::Left);
  row.Text("  ");
  // The message brings its own column count, so the gender word is not measured again for each
  // row.
  row.PaddedAs(gender.text(), gender.columns(), 6, Adjust::Left);
  row.Text("  ");
  row.Padded<controls, encoding>(stu.getPhone(), 11, Adjust::Left);
  row.Text("  ");
  row.Padded<controls, encoding>(stu.getWechat(), 5, Adjust::Left);
  row.Char('\t');
  row.Padded<controls, encoding>(stu.getDormitory(), 8, Adjust::Left);
  row.Text("   ");
  row.Score(stu.getScore());
  row.Char('\n');
}

template <typename Out>
void AppendRowAsShown(Out& out, const StudentView& stu, ControlBytes controls) {
  constexpr Encoding kUtf8 = Encoding::Utf8, kDoubleByte = Encoding::DoubleByte;
  const bool utf8 = TerminalEncoding() == kUtf8;
  if (controls == ControlBytes::Shown) {
    utf8 ? AppendRow<ControlBytes::Shown, kUtf8>(out, stu)
         : AppendRow<ControlBytes::Shown, kDoubleByte>(out, stu);
  } else {
    utf8 ? AppendRow<ControlBytes::Written, kUtf8>(out, stu)
         : AppendRow<ControlBytes::Written, kDoubleByte>(out, stu);
  }
}

}  // namespace

void AppendListingRow(std::string& out, const StudentView& stu, ControlBytes controls) {
  AppendRowAsShown(out, stu, controls);
}

void AppendListingRow(TextBuffer& out, const StudentView& stu, ControlBytes controls) {
  AppendRowAsShown(out, stu, controls);
}

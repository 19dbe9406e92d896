/*
 * Builds student records, compares them and turns them into listing text. A row has one source,
 * AppendListingRow, which adds to a caller's string; WriteRows then sends such text to a stream,
 * so a single row printed with the stream operator matches one from a buffered listing.
 */
#include "student.h"

#include <ostream>

#include "console.h"
#include "text.h"

Student::Student(std::string no, std::string name, char gender, std::string phone,
                 std::string wechat, std::string dormitory, double score)
    : m_No(std::move(no)),
      m_Name(std::move(name)),
      m_Gender(gender),
      m_Phone(std::move(phone)),
      m_WeChat(std::move(wechat)),
      m_Dormitory(std::move(dormitory)),
      m_Score(score) {}

Student::Student(const StudentView& stu)
    : m_No(stu.getNo()),
      m_Name(stu.getName()),
      m_Gender(stu.getGender()),
      m_Phone(stu.getPhone()),
      m_WeChat(stu.getWechat()),
      m_Dormitory(stu.getDormitory()),
      m_Score(stu.getScore()) {}

// Zero is accepted; on refusal the earlier score stays.
bool Student::setScore(double score) {
  if (score < 0) {
    console().out() << "\n\t Score cannot be less than 0.\n";
    return false;
  }
  m_Score = score;
  return true;
}

bool operator==(const StudentView& a, const StudentView& b) {
  // Scores are compared exactly, with no tolerance, so 89.5 and 89.50001 differ.
  return a.getNo() == b.getNo() && a.getName() == b.getName() && a.getPhone() == b.getPhone() &&
         a.getWechat() == b.getWechat() && a.getDormitory() == b.getDormitory() &&
         a.getScore() == b.getScore() && a.getGender() == b.getGender();
}

// Returns string literals, so the pointer stays valid for the whole run.
const char* GenderWord(char gender) {
  return gender == 'M' ? "Male" : gender == 'F' ? "Female" : "Unkown";
}

void AppendListingRow(std::string& out, const StudentView& stu) {
  std::string_view gender = GenderWord(stu.getGender());
  // The 13 counts the fixed characters below: four double spaces (8), the tab (1), three spaces
  // (3) and the line end (1). Change it along with the separators, and each width here along with
  // its Padded call.
  LineBuilder row(out, LineBuilder::Room(stu.getNo(), 8) + LineBuilder::Room(stu.getName(), 12) +
                           LineBuilder::Room(gender, 6) + LineBuilder::Room(stu.getPhone(), 11) +
                           LineBuilder::Room(stu.getWechat(), 5) +
                           LineBuilder::Room(stu.getDormitory(), 8) + 13 + LineBuilder::kScoreRoom);
  row.Padded(stu.getNo(), 8, Adjust::Left);
  row.Text("  ");
  row.Padded(stu.getName(), 12, Adjust::Left);
  row.Text("  ");
  row.Padded(gender, 6, Adjust::Left);
  row.Text("  ");
  row.Padded(stu.getPhone(), 11, Adjust::Left);
  row.Text("  ");
  row.Padded(stu.getWechat(), 5, Adjust::Left);
  row.Char('\t');
  row.Padded(stu.getDormitory(), 8, Adjust::Left);
  row.Text("   ");
  row.Score(stu.getScore());
  row.Char('\n');
}

void WriteRows(std::ostream& output, const std::string& rows) {
  // With no rows the stream's adjustment stays untouched.
  if (rows.empty()) return;
  output.setf(std::ios::left, std::ios::adjustfield);
  // An unformatted write, so a width set on the stream neither pads the rows nor is used up.
  output.write(rows.data(), static_cast<std::streamsize>(rows.size()));
}

std::ostream& operator<<(std::ostream& output, const StudentView& stu) {
  std::string row;
  AppendListingRow(row, stu);
  WriteRows(output, row);
  return output;
}

void ShowTitle() {
  // The colour changes surround the write, so later output is white again.
  setGreenonBlack();
  console().out() << "StuNo.    Name          Gender\t  Phone\t     WeChat\tDormitory  Score\n";
  setWhiteonBlack();
}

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

bool Student::setScore(double score) {
  if (score < 0) {
    console().out() << "\n\t Score cannot be less than 0.\n";
    return false;
  }
  m_Score = score;
  return true;
}

bool operator==(const Student& a, const Student& b) {
  return a.m_No == b.m_No && a.m_Name == b.m_Name && a.m_Phone == b.m_Phone &&
         a.m_WeChat == b.m_WeChat && a.m_Dormitory == b.m_Dormitory && a.m_Score == b.m_Score &&
         a.m_Gender == b.m_Gender;
}

const char* GenderWord(char gender) {
  return gender == 'M' ? "Male" : gender == 'F' ? "Female" : "Unkown";
}

void AppendListingRow(std::string& out, const Student& stu) {
  AppendPadded(out, stu.getNo(), 8, Adjust::Left);
  out += "  ";
  AppendPadded(out, stu.getName(), 12, Adjust::Left);
  out += "  ";
  AppendPadded(out, GenderWord(stu.getGender()), 6, Adjust::Left);
  out += "  ";
  AppendPadded(out, stu.getPhone(), 11, Adjust::Left);
  out += "  ";
  AppendPadded(out, stu.getWechat(), 5, Adjust::Left);
  out += '\t';
  AppendPadded(out, stu.getDormitory(), 8, Adjust::Left);
  out += "   ";
  AppendScore(out, stu.getScore());
  out += '\n';
}

void WriteRows(std::ostream& output, const std::string& rows) {
  if (rows.empty()) return;
  output.setf(std::ios::left, std::ios::adjustfield);
  output.write(rows.data(), static_cast<std::streamsize>(rows.size()));
}

std::ostream& operator<<(std::ostream& output, const Student& stu) {
  std::string row;
  AppendListingRow(row, stu);
  WriteRows(output, row);
  return output;
}

void ShowTitle() {
  setGreenonBlack();
  console().out() << "StuNo.    Name          Gender\t  Phone\t     WeChat\tDormitory  Score\n";
  setWhiteonBlack();
}

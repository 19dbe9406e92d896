// The student record: seven fields, its listing row and the header row above
// it. Texts are bytes (ASCII, GBK or UTF-8) and are compared as bytes.
//
// Two types carry a student. A StudentView is what every command reads: the
// seven fields, with the texts as views of bytes kept elsewhere (the roster
// keeps millions of students' texts in a few large blocks). A Student owns
// its texts: a student typed in before it joins the roster, or one copied
// out of it.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"

class StudentView {
 public:
  StudentView(std::string_view no, std::string_view name, char gender, std::string_view phone,
              std::string_view wechat, std::string_view dormitory, double score)
      : m_No(no),
        m_Name(name),
        m_Gender(gender),
        m_Phone(phone),
        m_WeChat(wechat),
        m_Dormitory(dormitory),
        m_Score(score) {}

  std::string_view getNo() const { return m_No; }
  std::string_view getName() const { return m_Name; }
  char getGender() const { return m_Gender; }
  std::string_view getPhone() const { return m_Phone; }
  std::string_view getWechat() const { return m_WeChat; }
  std::string_view getDormitory() const { return m_Dormitory; }
  double getScore() const { return m_Score; }

 private:
  std::string_view m_No;
  std::string_view m_Name;
  char m_Gender;
  std::string_view m_Phone;
  std::string_view m_WeChat;
  std::string_view m_Dormitory;
  double m_Score;
};

// The gender letter that a Chinese gender word stands for: 'M' for 男 and
// 'F' for 女, in UTF-8 or in GBK; 0 for any other text. Files and answers
// from Chinese users hold these where others hold M and F.
char ChineseGenderLetter(std::string_view text);
// The same for the first character of text: 男性 is 'M' as 男 is.
char ChineseGenderLetterAtStart(std::string_view text);

class Student {
 public:
  Student(std::string no, std::string name, char gender, std::string phone, std::string wechat,
          std::string dormitory, double score);
  // A copy of a student that lives elsewhere, the roster for one.
  explicit Student(const StudentView& stu);

  std::string_view getNo() const { return m_No; }
  std::string_view getName() const { return m_Name; }
  char getGender() const { return m_Gender; }
  std::string_view getPhone() const { return m_Phone; }
  std::string_view getWechat() const { return m_WeChat; }
  std::string_view getDormitory() const { return m_Dormitory; }
  double getScore() const { return m_Score; }

  void setDormitory(std::string dormitory) { m_Dormitory = std::move(dormitory); }
  // Refuses a negative score; returns whether the score was stored.
  bool setScore(double score);

  // Everything that reads a student takes a view; a Student gives one of
  // itself, valid while it lives unchanged.
  operator StudentView() const {
    return StudentView(m_No, m_Name, m_Gender, m_Phone, m_WeChat, m_Dormitory, m_Score);
  }

 private:
  std::string m_No;
  std::string m_Name;
  char m_Gender;
  std::string m_Phone;
  std::string m_WeChat;
  std::string m_Dormitory;
  double m_Score;
};

// All seven fields equal; a score that is not a number equals nothing.
bool operator==(const StudentView& a, const StudentView& b);
inline bool operator==(const Student& a, const Student& b) {
  return StudentView(a) == StudentView(b);
}

// "Male", "Female", or "Unkown" for any other letter (lower case included),
// in the language spoken.
const char* GenderWord(char gender);

// Appends one listing row, line end included, for a buffer that a listing
// writes out in large pieces. Control characters in the texts are written
// as controls says; the texts are padded as the terminal's encoding lays
// them out (TerminalEncoding); the tab before the dormitory is the row's own.
void AppendListingRow(std::string& out, const StudentView& stu,
                      ControlBytes controls = ControlBytes::Written);
void AppendListingRow(TextBuffer& out, const StudentView& stu,
                      ControlBytes controls = ControlBytes::Written);

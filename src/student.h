// The student record: seven fields, its listing row and the header row above
// it. Strings are bytes (ASCII, GBK or UTF-8) and are compared as bytes.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

class Student {
 public:
  Student(std::string no, std::string name, char gender, std::string phone, std::string wechat,
          std::string dormitory, double score);
  // The same from pieces of a larger text, each copied once: the roster
  // reader builds millions of records in place this way.
  struct FromText {};
  Student(FromText, std::string_view no, std::string_view name, char gender, std::string_view phone,
          std::string_view wechat, std::string_view dormitory, double score);

  const std::string& getNo() const { return m_No; }
  const std::string& getName() const { return m_Name; }
  char getGender() const { return m_Gender; }
  const std::string& getPhone() const { return m_Phone; }
  const std::string& getWechat() const { return m_WeChat; }
  const std::string& getDormitory() const { return m_Dormitory; }
  double getScore() const { return m_Score; }

  void setNo(std::string no) { m_No = std::move(no); }
  void setName(std::string name) { m_Name = std::move(name); }
  void setGender(char gender) { m_Gender = gender; }
  void setPhone(std::string phone) { m_Phone = std::move(phone); }
  void setWechat(std::string wechat) { m_WeChat = std::move(wechat); }
  void setDormitory(std::string dormitory) { m_Dormitory = std::move(dormitory); }
  // Refuses a negative score with a message on the console; returns whether
  // the score was stored.
  bool setScore(double score);

  // All seven fields equal; a score that is not a number equals nothing.
  friend bool operator==(const Student& a, const Student& b);
  // Writes the listing row and switches the stream to left adjustment for
  // good: every padded field written to it afterwards pads on the right.
  friend std::ostream& operator<<(std::ostream& output, const Student& stu);

 private:
  std::string m_No;
  std::string m_Name;
  char m_Gender;
  std::string m_Phone;
  std::string m_WeChat;
  std::string m_Dormitory;
  double m_Score;
};

// "Male", "Female", or "Unkown" for any other letter (lower case included).
const char* GenderWord(char gender);

// Appends one listing row, line end included, for a buffer that a listing
// writes out in large pieces.
void AppendListingRow(std::string& out, const Student& stu);

// Writes the green header row of a full listing on the console.
void ShowTitle();

// Writes buffered listing rows; when there is at least one, marks the stream
// left-adjusted as the row operator does.
void WriteRows(std::ostream& output, const std::string& rows);

// Writes the listing rows of the students that keep says to keep, in large
// pieces, as the row operator would one by one.
template <typename Students, typename Keep>
void WriteListingRowsWhere(std::ostream& output, const Students& students, Keep keep) {
  constexpr std::size_t kChunk = 1 << 16;
  std::string rows;
  rows.reserve(kChunk + 1024);
  for (const Student& stu : students) {
    if (!keep(stu)) continue;
    AppendListingRow(rows, stu);
    if (rows.size() >= kChunk) {
      WriteRows(output, rows);
      rows.clear();
    }
  }
  WriteRows(output, rows);
}

template <typename Students>
void WriteListingRows(std::ostream& output, const Students& students) {
  WriteListingRowsWhere(output, students, [](const Student&) { return true; });
}

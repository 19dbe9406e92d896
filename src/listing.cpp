#include "listing.h"

#include <ostream>
#include <string>

#include "console.h"
#include "interrupt.h"
#include "messages.h"
#include "roster.h"
#include "roster_file.h"
#include "text.h"

namespace {

// One column of the selected-columns listing. The header and the values have
// widths of their own, so the header need not line up with the values. The
// prompt and the header are messages.
struct Column {
  const char* prompt;
  const char* header;
  std::size_t headerWidth;
  const char* headerSeparator;
  std::size_t valueWidth;
  const char* valueSeparator;
  void (*appendValue)(std::string& out, const StudentView& stu);
};

// TRANSLATORS: each header of a column ("  StuNo.  ") is best as wide as the
// English one, blanks included (a Chinese character takes two columns).
const Column kColumns[] = {
    {MessageId("\n\n\tShow or Hide the Student Number: "), MessageId("  StuNo.  "), 8, "  ", 8,
     "  ", [](std::string& out, const StudentView& stu) { out += stu.getNo(); }},
    {MessageId("\n\tShow or Hide the Name: "), MessageId("  Name   "), 12, "  ", 12, "  ",
     [](std::string& out, const StudentView& stu) { out += stu.getName(); }},
    {MessageId("\n\tShow or Hide the Gender: "), MessageId("Gender"), 2, " ", 6, "  ",
     [](std::string& out, const StudentView& stu) { out += stu.getGender(); }},
    {MessageId("\n\tShow or Hide the Phone: "), MessageId("   Phone"), 8, "  ", 11, "  ",
     [](std::string& out, const StudentView& stu) { out += stu.getPhone(); }},
    {MessageId("\n\tShow or Hide the Wechat: "), MessageId("    WeChat  "), 8, " ", 8, "  ",
     [](std::string& out, const StudentView& stu) { out += stu.getWechat(); }},
    {MessageId("\n\tShow or Hide the Dormitory: "), MessageId("Dormitory"), 10, "  ", 10, "  ",
     [](std::string& out, const StudentView& stu) { out += stu.getDormitory(); }},
    {MessageId("\n\tShow or Hide the Score: "), MessageId("Score"), 4, "", 4, "",
     [](std::string& out, const StudentView& stu) { AppendScore(out, stu.getScore()); }},
};

constexpr std::size_t kColumnCount = std::size(kColumns);

// Padded output follows the stream's adjustment: right until the first
// listing row of the run, left after it.
Adjust CurrentAdjust(std::ostream& out) {
  return (out.flags() & std::ios::left) ? Adjust::Left : Adjust::Right;
}

}  // namespace

void ShowData() {
  CheckData();
  Console& io = console();
  ShowTitle();
  WriteListingRows(io.out(), io.controls(), STU);
}

void ShowSelectedData() {
  CheckData();
  Console& io = console();
  bool shown[kColumnCount] = {};
  setGreenonBlack();
  io.out() << Translated("\n\tPress ENTER to SHOW the data field, others to HIDE it:");
  setWhiteonBlack();
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    io.out() << Translated(kColumns[i].prompt);
    io.Discard();
    shown[i] = io.EnterPressedBeforeEnd();
  }
  io.out() << "\n";

  const Adjust adjust = CurrentAdjust(io.out());
  std::string text;
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    if (!shown[i]) continue;
    const char* header = Translated(kColumns[i].header);
    AppendPaddedAs(text, header, MessageWidth(header), kColumns[i].headerWidth, adjust);
    text += kColumns[i].headerSeparator;
  }
  setGreenonBlack();
  io.out() << text << "\n";
  setWhiteonBlack();

  constexpr std::size_t kChunk = 1 << 16;
  const Encoding encoding = TerminalEncoding();
  text.clear();
  std::string value;
  for (const StudentView& stu : STU) {
    for (std::size_t i = 0; i < kColumnCount; ++i) {
      if (!shown[i]) continue;
      value.clear();
      kColumns[i].appendValue(value, stu);
      AppendPadded(text, value, kColumns[i].valueWidth, adjust, io.controls(), encoding);
      text += kColumns[i].valueSeparator;
    }
    text += '\n';
    if (text.size() >= kChunk) {
      Checkpoint();
      io.out() << text;
      text.clear();
    }
  }
  io.out() << text;
}

/*
 * Prints the roster as a table, either with full rows or with only the columns the user picks. The
 * full listing writes its title and then goes through ListAll, which formats a large roster in
 * pieces and hands the finished rows to a ListingWriter. The selected listing is driven by one
 * table of columns that supplies the questions, the header and the values in turn. The two are
 * linked by the session's rowsListed: the writer sets it, and the selected listing reads it to
 * choose the side its padding goes on.
 */
#include "commands/listing.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "commands/load_save.h"
#include "core/interrupt.h"
#include "core/messages.h"
#include "core/roster.h"
#include "core/text.h"
#include "core/work_pool.h"
#include "terminal/console.h"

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
  // Appends to out without clearing it, so the caller empties its buffer between values. The
  // lambdas in the table capture nothing, which lets them convert to this plain function pointer.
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

}  // namespace

void ShowTitle(Session& session) {
  setGreenonBlack(session.console);
  // TRANSLATORS: the header row of a listing. Each name stands over its
  // column: the first at column 0, then 10, 24, 34, 45, 56 and 67; tabs
  // stop every 8 columns, and a Chinese character takes two.
  session.console.out() << Translated(
      "StuNo.    Name          Gender\t  Phone\t     WeChat\tDormitory  Score\n");
  // Without this the rows after the title would come out green as well.
  setWhiteonBlack(session.console);
}

void ShowNotice(Session& session) {
  setRedonBlack(session.console);
  session.console.out() << Translated("\n\tNOTICE: Input 000 to Return to the Menu.\n");
  setWhiteonBlack(session.console);
}

void ListingWriter::Write(std::string_view rows) {
  // Rows still gathered in rows_ go out first, so the order of the listing holds. When rows is a
  // view of rows_ itself there is nothing older to send, and the pointer comparison skips the
  // flush.
  if (!rows_.empty() && rows.data() != rows_.data()) Flush();
  Checkpoint();  // a long listing stops soon after Ctrl-C
  if (rows.empty()) return;
  ProgressAside();
  // Set only once there are rows to write: an empty call returns above and leaves the padding of
  // the selected listing unchanged.
  session_.rowsListed = true;
  session_.console.out().write(rows.data(), static_cast<std::streamsize>(rows.size()));
}

void ListAll(Session& session, std::size_t inParallelFrom) {
  const Roster& students = session.roster;
  if (students.size() < inParallelFrom) {
    ListWhere(session, [](const StudentView&) { return true; });
    return;
  }
  const ControlBytes controls = session.console.controls();
  ListingWriter writer(session);
  // Half the threshold, but at least 1: a threshold of 0 or 1 would otherwise give 0 here.
  FormatInPieces(
      students.size(), std::max<std::size_t>(1, inParallelFrom / 2),
      [&](TextBuffer& rows, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) AppendListingRow(rows, students[i], controls);
      },
      [&](std::string_view rows) { writer.Write(rows); });
}

void ShowData(Session& session) {
  CheckData(session);
  ShowTitle(session);
  ListAll(session);
}

void ShowSelectedData(Session& session) {
  CheckData(session);
  Console& io = session.console;
  bool shown[kColumnCount] = {};
  setGreenonBlack(io);
  io.out() << Translated("\n\tPress ENTER to SHOW the data field, others to HIDE it:");
  setWhiteonBlack(io);
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    io.out() << Translated(kColumns[i].prompt);
    // Drops input left from the answer before, so that it cannot answer this prompt too.
    io.Discard();
    shown[i] = io.EnterPressedBeforeEnd();
  }
  io.out() << "\n";

  // Chosen once, so header and values are padded on the same side. This listing does not set
  // rowsListed, so repeating it gives the same layout.
  const Adjust adjust = session.rowsListed ? Adjust::Left : Adjust::Right;
  std::string text;
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    if (!shown[i]) continue;
    const char* header = Translated(kColumns[i].header);
    AppendPaddedAs(text, header, MessageWidth(header), kColumns[i].headerWidth, adjust);
    text += kColumns[i].headerSeparator;
  }
  setGreenonBlack(io);
  io.out() << text << "\n";
  setWhiteonBlack(io);

  const Encoding encoding = TerminalEncoding();
  text.clear();
  std::string value;
  for (const StudentView& stu : session.roster) {
    for (std::size_t i = 0; i < kColumnCount; ++i) {
      if (!shown[i]) continue;
      value.clear();
      kColumns[i].appendValue(value, stu);
      // With only the number and the score shown, values that fit make a line of 8 + 2 + 4 = 14
      // columns, as the score's separator is empty.
      AppendPadded(text, value, kColumns[i].valueWidth, adjust, io.controls(), encoding);
      text += kColumns[i].valueSeparator;
    }
    text += '\n';
    // Writing by chunks keeps the text in memory small however long the roster is; the last,
    // shorter part goes out after the loop.
    if (text.size() >= kListingChunk) {
      Checkpoint();
      io.out() << text;
      text.clear();
    }
  }
  io.out() << text;
}

#include "commands/search_edit.h"

#include <optional>
#include <ostream>
#include <vector>

#include "commands/listing.h"
#include "commands/load_save.h"
#include "core/messages.h"
#include "core/progress.h"
#include "core/queries.h"
#include "core/roster.h"
#include "core/text.h"
#include "core/work_pool.h"
#include "files/shared_files.h"
#include "terminal/console.h"

namespace {

// Shows the notice, then asks with prompt until a line is typed. Nothing
// when the line is 000, which leaves the command.
std::optional<std::string> AskQuery(Session& session, const char* prompt) {
  Console& io = session.console;
  ShowNotice(session);
  std::string query;
  while (query.empty()) {
    io.out() << Translated(prompt);
    io.Discard();
    query = io.Line();
  }
  if (query == "000") return std::nullopt;
  return query;
}

// Rows are formatted this many at a time: a roster of fewer hits has them
// formatted on the calling thread.
constexpr std::size_t kRowsPiece = 1 << 13;

// Lists every hit of the query under the header row, then how many there
// were. Returns the roster positions of the hits, one per hit.
std::vector<std::size_t> ListHits(Session& session, const std::string& typed) {
  Console& io = session.console;
  const Query query(typed);
  io.out() << "\n";
  ShowTitle(session);
  // Two steps: the walk of the roster on every core, which finds the hits,
  // and their rows, formatted on every core and written in order.
  std::optional<LongWork> work(std::in_place, ProgressTask::Searching, std::vector<double>{1, 1});
  const Roster& students = session.roster;
  ProgressStep(students.size());
  std::vector<std::size_t> hits =
      PositionsWhere(students, [&query](const StudentView& stu) { return CountHits(query, stu); });
  ProgressStep(hits.size());
  const ControlBytes controls = session.console.controls();
  ListingWriter writer(session);
  FormatInPieces(
      hits.size(), kRowsPiece,
      [&](TextBuffer& rows, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) AppendListingRow(rows, students[hits[i]], controls);
      },
      [&](std::string_view rows, std::size_t written) {
        writer.Write(rows);
        ProgressAdd(written);
      });
  work.reset();  // the line goes before the count
  if (hits.empty()) {
    io.out() << Format(Translated("\n\tThere is no student with \"%1\".\n"), io.Shown(typed));
  } else {
    io.out() << Format(Translated("\n\tThere are %1 students with \"%2\".\n"), hits.size(),
                       io.Shown(typed));
  }
  return hits;
}

// Asks queries until one finds students, which are listed. Nothing when the
// user leaves with 000.
std::optional<std::vector<std::size_t>> FindStudents(Session& session, const char* prompt) {
  for (;;) {
    std::optional<std::string> query = AskQuery(session, prompt);
    if (!query) return std::nullopt;
    std::vector<std::size_t> hits = ListHits(session, *query);
    if (!hits.empty()) return hits;
  }
}

enum class Echo { RejectedAnswer, Nothing };

// Reads gender answers until one starts with M, m, F or f, or where the
// program speaks Chinese with 男 or 女; returns the letter in upper case.
// Only the first non-blank character of an answer counts.
char AskGender(Session& session, Echo echo) {
  Console& io = session.console;
  for (;;) {
    std::string answer(1, io.Character());
    const char c = answer[0];
    if (c == 'M' || c == 'm' || c == 'F' || c == 'f') return c == 'm' || c == 'M' ? 'M' : 'F';
    if (static_cast<unsigned char>(c) >= 0x80 && SpokenLanguage() == Language::Chinese) {
      // A character beyond ASCII is more than one byte: the rest of it, and
      // of the word, is taken too (男性 is as good as 男).
      answer += io.RestOfWord();
      if (char letter = ChineseGenderLetterAtStart(answer)) return letter;
    }
    if (echo == Echo::RejectedAnswer) io.out() << io.Shown(answer) << "\n";
    io.Discard();
    io.out() << Translated("\n\tInvalid. Please input 'M' or 'F':");
  }
}

// Reads score answers until one starts with a number that is not below 0.
double AskScore(Session& session) {
  Console& io = session.console;
  for (;;) {
    std::optional<double> score = io.Number();
    if (score && !(*score < 0)) return *score;
    io.Discard();
    io.out() << Translated("\n\tInvalid. Please input a positive number:");
  }
}

// Writes the prompt and reads one word, the answer to an add prompt.
std::string AskWord(Session& session, const char* prompt) {
  Console& io = session.console;
  io.out() << Translated(prompt);
  io.Discard();
  return io.Word();
}

constexpr const char* kNumberPrompt = MessageId("\n\tInput student No.: ");
constexpr const char* kNamePrompt = MessageId("\n\tInput student Name: ");
constexpr const char* kGenderPrompt = MessageId("\n\tInput student Gender(M/F): ");
constexpr const char* kPhonePrompt = MessageId("\n\tInput student Phone: ");
constexpr const char* kWechatPrompt = MessageId("\n\tInput student WeChat: ");
constexpr const char* kDormitoryPrompt = MessageId("\n\tInput student Dormitory: ");
constexpr const char* kScorePrompt = MessageId("\n\tInput student Score: ");

// The answers of a modify pass; an empty answer keeps the field.
struct FieldAnswers {
  std::string no, name, phone, wechat, dormitory;
  char gender = 0;    // NUL keeps the gender
  double score = -1;  // no answer is negative, so -1 keeps the score

  bool any() const {
    return !no.empty() || !name.empty() || !phone.empty() || !wechat.empty() ||
           !dormitory.empty() || gender != 0 || score != -1;
  }

  // The student stu with the answers in place of its fields; it points into
  // stu and the answers.
  StudentView Applied(const StudentView& stu) const {
    auto text = [](const std::string& answer, std::string_view kept) {
      return answer.empty() ? kept : std::string_view(answer);
    };
    return StudentView(text(no, stu.getNo()), text(name, stu.getName()),
                       gender != 0 ? gender : stu.getGender(), text(phone, stu.getPhone()),
                       text(wechat, stu.getWechat()), text(dormitory, stu.getDormitory()),
                       score != -1 ? score : stu.getScore());
  }

  // Stores the answers in the roster's students at positions (ascending),
  // in all of them or, when memory runs out, in none.
  void ApplyAt(Roster& roster, const std::vector<std::size_t>& positions) const {
    roster.ReplaceEach(positions, [this](const StudentView& stu) { return Applied(stu); });
  }
};

// A modify answer: ENTER on an empty line keeps the field (empty result),
// anything else is the whole line, blanks included.
std::string AskLine(Session& session, const char* prompt) {
  Console& io = session.console;
  io.out() << Translated(prompt);
  io.Discard();
  return io.EnterPressed() ? std::string() : io.Line();
}

// Asks the fields after the number, as modifying does.
void AskOtherFields(Session& session, FieldAnswers& answers) {
  Console& io = session.console;
  answers.name = AskLine(session, kNamePrompt);
  io.out() << Translated(kGenderPrompt);
  io.Discard();
  if (!io.EnterPressed()) answers.gender = AskGender(session, Echo::Nothing);
  answers.phone = AskLine(session, kPhonePrompt);
  answers.wechat = AskLine(session, kWechatPrompt);
  answers.dormitory = AskLine(session, kDormitoryPrompt);
  io.out() << Translated(kScorePrompt);
  io.Discard();
  if (!io.EnterPressed()) answers.score = AskScore(session);
}

constexpr const char* kNewNumberPrompt = MessageId("\n\tInput a new student No.: ");
constexpr const char* kNumberAgainPrompt = MessageId("\n\tPlease input a StudentNo. again: ");

// What a find-then-act command does after acting on one query's students.
enum class AfterAct { AskAgain, Leave };

// Changes every found student (one entry per hit) with the same answers.
void ModifyAll(Session& session, const std::vector<std::size_t>& hits) {
  Console& io = session.console;
  io.out() << Translated(
      "\n\tYou are going to change all the above students. "
      "Input the information to be changed. If make no change, press the ENTER key.\n");
  FieldAnswers answers;
  answers.no = AskLine(session, kNewNumberPrompt);
  AskOtherFields(session, answers);
  std::size_t changed = 0;
  if (answers.any()) {
    // Each hit is written back into the very entry it was found at, so
    // students that share a number are never mixed up. Setting the same
    // answers again on a student found twice changes nothing more.
    answers.ApplyAt(session.roster, hits);
    ListingWriter writer(session);
    for (std::size_t position : hits) writer.Add(session.roster[position]);
    writer.Flush();
    changed = hits.size();
  }
  io.out() << Format(Translated("\n\tThere are %1 students changed.\n"), changed);
}

// The positions of the students whose number is number, in order.
std::vector<std::size_t> WithNumber(Session& session, const std::string& number) {
  return PositionsWhere(session.roster,
                        [&number](const StudentView& stu) { return stu.getNo() == number; });
}

// Changes every student of the roster whose number is typed, found by the
// query or not. The first character of the number is already waiting.
AfterAct ModifyByNumber(Session& session) {
  Console& io = session.console;
  std::string number = io.Line();
  std::vector<std::size_t> positions;
  while ((positions = WithNumber(session, number)).empty()) {
    io.out() << Format(Translated("\n\tThere is no student with StudentNo.: %1\n"),
                       io.Shown(number))
             << Translated(kNumberAgainPrompt);
    number = io.Line();
  }
  io.out() << Format(Translated("\n\tYou are going to change the students with StudentNo.: %1. "
                                "Input the information to be changed. If make no change, press "
                                "the ENTER key.\n"),
                     io.Shown(number));
  FieldAnswers answers;
  answers.no = AskLine(session, kNewNumberPrompt);
  AskOtherFields(session, answers);
  // Answering changes no student: the positions found hold still.
  if (answers.any()) answers.ApplyAt(session.roster, positions);
  ListingWriter writer(session);
  for (std::size_t position : positions) writer.Add(session.roster[position]);
  writer.Flush();
  io.out() << Format(Translated("\n\tThe student with StudentNo.: %1 has been changed.\n"),
                     io.Shown(answers.no.empty() ? number : answers.no));
  return AfterAct::AskAgain;
}

// The students of the roster at positions, marked.
std::vector<bool> Marked(Session& session, const std::vector<std::size_t>& positions) {
  std::vector<bool> marked(session.roster.size(), false);
  for (std::size_t position : positions) marked[position] = true;
  return marked;
}

// At a terminal, asks question before more than one student goes at once:
// true when the students, so many of them, may go. One key must not take
// many.
bool MayDelete(Session& session, std::size_t students, const std::string& question) {
  return !session.console.inputIsTerminal() || students < 2 || AnsweredYes(session, question);
}

// Deletes every found student, once the user agrees to it. A student equal
// to a found one in all seven fields gives the same hits and so is found
// too: exact duplicates all go.
std::size_t DeleteFound(Session& session, const std::vector<std::size_t>& hits) {
  // The hits ascend: a student hit more than once is counted once.
  std::size_t found = 0;
  for (std::size_t i = 0; i < hits.size(); ++i) found += i == 0 || hits[i] != hits[i - 1];
  const std::string question =
      Format(Translated("\n\tInput y to delete these %1 students, or ENTER to keep them:"), found);
  return MayDelete(session, found, question) ? session.roster.RemoveWhere(Marked(session, hits))
                                             : 0;
}

}  // namespace

void Search(Session& session) {
  CheckData(session);
  while (std::optional<std::string> query =
             AskQuery(session, MessageId("\n\tPlease input information of the student: "))) {
    ListHits(session, *query);
  }
}

void AddStudent(Session& session) {
  Console& io = session.console;
  for (;;) {
    ShowNotice(session);
    std::string no = AskWord(session, kNumberPrompt);
    if (no == "000") return;
    std::string name = AskWord(session, kNamePrompt);
    io.out() << Translated(kGenderPrompt);
    io.Discard();
    char gender = AskGender(session, Echo::RejectedAnswer);
    std::string phone = AskWord(session, kPhonePrompt);
    std::string wechat = AskWord(session, kWechatPrompt);
    std::string dormitory = AskWord(session, kDormitoryPrompt);
    // No discard here: a second word on the dormitory line is the score.
    io.out() << Translated(kScorePrompt);
    double score = AskScore(session);
    session.roster.Add(StudentView(no, name, gender, phone, wechat, dormitory, score));
    io.out() << Translated("\n\tA student has been added.\n");
    ListingWriter writer(session);
    writer.Add(session.roster[session.roster.size() - 1]);
    writer.Flush();
    io.out() << "\n";
  }
}

namespace {

// The loop of Modify and Delete: find students with a query (until one finds
// some), then act on all of them on ENTER, or on the students with a typed
// number. Ends on 000 at the query prompt, or when an action says so.
void FindThenAct(Session& session, const char* findPrompt, const char* choicePrompt,
                 void (*actOnAll)(Session& session, const std::vector<std::size_t>& hits),
                 AfterAct (*actOnNumber)(Session& session)) {
  Console& io = session.console;
  CheckData(session);
  while (std::optional<std::vector<std::size_t>> hits = FindStudents(session, findPrompt)) {
    io.out() << Translated(choicePrompt);
    io.Discard();
    if (io.EnterPressed()) {
      actOnAll(session, *hits);
    } else if (actOnNumber(session) == AfterAct::Leave) {
      return;
    }
  }
}

// Deletes the students with a typed number, asking again while no student
// has it; 000 leaves the command. The first character is already waiting.
AfterAct DeleteByNumber(Session& session) {
  Console& io = session.console;
  std::string number = io.Line();
  std::vector<std::size_t> positions;
  while (number != "000" && (positions = WithNumber(session, number)).empty()) {
    io.out() << Format(Translated("\n\tThere is no student with StudentNo.: %1\n"),
                       io.Shown(number));
    ShowNotice(session);
    io.out() << Translated(kNumberAgainPrompt);
    number = io.Line();
  }
  std::size_t deleted = 0;
  if (number != "000") {
    const std::string question =
        Format(Translated("\n\t%1 students have StudentNo.: %2."
                          "\n\tInput y to delete them all, or ENTER to keep them:"),
               positions.size(), io.Shown(number));
    if (MayDelete(session, positions.size(), question)) {
      deleted = session.roster.RemoveWhere(Marked(session, positions));
    }
  }
  io.out() << Format(Translated("\n\tThere are %1 students deleted with StudentNo.: %2\n"), deleted,
                     io.Shown(number));
  return number == "000" ? AfterAct::Leave : AfterAct::AskAgain;
}

}  // namespace

void ModifyStudent(Session& session) {
  FindThenAct(session,
              MessageId("\n\tTo modify students, we need to find them first."
                        "\n\tPlease input information of the students to be changed:"),
              MessageId("\n\tPress ENTER to modify all or input the StudentNo.:"), ModifyAll,
              ModifyByNumber);
}

void DeleteStudent(Session& session) {
  FindThenAct(
      session,
      MessageId("\n\tTo delete students, we need to find them first."
                "\n\tPlease input information of the students to be deleted:"),
      MessageId("\n\tPress ENTER to delete all or input the StudentNo.:"),
      [](Session& session, const std::vector<std::size_t>& hits) {
        session.console.out() << Format(Translated("\n\tThere are %1 students deleted.\n"),
                                        DeleteFound(session, hits));
      },
      DeleteByNumber);
}

void ClearData(Session& session) {
  // An empty roster loses nothing: its changes stay unsaved.
  if (!session.roster.empty() &&
      !MayLoseUnsavedChanges(
          session, MessageId("\n\tThe roster has unsaved changes, which clearing it would lose."
                             "\n\tInput y to clear it all the same, or ENTER to keep them:"))) {
    return;
  }
  setGreenonBlack(session.console);
  session.console.out() << Format(Translated("\n\tAll the %1 data has bee cleared.\n"),
                                  session.roster.size());
  setWhiteonBlack(session.console);
  session.roster.Clear();  // gives the memory of a large roster back
  session.files.LetGo();
}

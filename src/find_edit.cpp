#include "find_edit.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

#include "console.h"
#include "messages.h"
#include "progress.h"
#include "prompts.h"
#include "roster.h"
#include "roster_file.h"
#include "shared_files.h"
#include "text.h"

Query::Query(std::string text)
    : typed(std::move(text)), lowered(ToLower(typed)), gender(0), number(toDouble(typed)) {
  if (lowered == "m" || lowered == "male") gender = 'M';
  if (lowered == "f" || lowered == "female") gender = 'F';
  // A Chinese user names the gender in Chinese.
  if (SpokenLanguage() == Language::Chinese && gender == 0) gender = ChineseGenderLetter(typed);
}

int CountHits(const Query& query, const StudentView& stu) {
  return EqualsLowered(stu.getNo(), query.lowered) + EqualsLowered(stu.getName(), query.lowered) +
         EqualsLowered(stu.getPhone(), query.lowered) +
         EqualsLowered(stu.getWechat(), query.lowered) +
         EqualsLowered(stu.getDormitory(), query.lowered) +
         (query.gender != 0 && LowerAscii(stu.getGender()) == LowerAscii(query.gender)) +
         (stu.getScore() == query.number);
}

namespace {

// Shows the notice, then asks with prompt until a line is typed. Nothing
// when the line is 000, which leaves the command.
std::optional<std::string> AskQuery(const char* prompt) {
  Console& io = console();
  ShowNotice();
  std::string query;
  while (query.empty()) {
    io.out() << Translated(prompt);
    io.Discard();
    query = io.Line();
  }
  if (query == "000") return std::nullopt;
  return query;
}

// Lists every hit of the query under the header row, then how many there
// were. Returns the roster positions of the hits, one per hit.
std::vector<std::size_t> ListHits(const std::string& typed) {
  Console& io = console();
  const Query query(typed);
  io.out() << "\n";
  ShowTitle();
  std::vector<std::size_t> hits;
  std::optional<LongWork> work(std::in_place, ProgressTask::Searching, STU.size());
  // The roster is searched in pieces on every core; each piece's hits are
  // kept with it, and taken in order as its rows are written.
  constexpr std::size_t kPiece = 1 << 15;  // students
  std::vector<std::vector<std::size_t>> pieceHits((STU.size() + kPiece - 1) / kPiece);
  std::size_t written = 0;  // pieces written
  FormatInPieces(
      STU.size(), kPiece,
      [&](std::string& rows, std::size_t from, std::size_t to) {
        std::vector<std::size_t>& found = pieceHits[from / kPiece];
        for (std::size_t i = from; i < to; ++i) {
          const StudentView stu = STU[i];
          for (int n = CountHits(query, stu); n > 0; --n) {
            found.push_back(i);
            AppendListingRow(rows, stu, io.controls());
          }
        }
      },
      [&](const std::string& rows, std::size_t walked) {
        WriteRows(io.out(), rows);
        std::vector<std::size_t>& found = pieceHits[written++];
        hits.insert(hits.end(), found.begin(), found.end());
        std::vector<std::size_t>().swap(found);
        ProgressAdd(walked);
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
std::optional<std::vector<std::size_t>> FindStudents(const char* prompt) {
  for (;;) {
    std::optional<std::string> query = AskQuery(prompt);
    if (!query) return std::nullopt;
    std::vector<std::size_t> hits = ListHits(*query);
    if (!hits.empty()) return hits;
  }
}

enum class Echo { RejectedAnswer, Nothing };

// Reads gender answers until one starts with M, m, F or f, or where the
// program speaks Chinese with 男 or 女; returns the letter in upper case.
// Only the first non-blank character of an answer counts.
char AskGender(Echo echo) {
  Console& io = console();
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
double AskScore() {
  Console& io = console();
  for (;;) {
    std::optional<double> score = io.Number();
    if (score && !(*score < 0)) return *score;
    io.Discard();
    io.out() << Translated("\n\tInvalid. Please input a positive number:");
  }
}

// Writes the prompt and reads one word, the answer to an add prompt.
std::string AskWord(const char* prompt) {
  Console& io = console();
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
  void ApplyAt(const std::vector<std::size_t>& positions) const {
    STU.ReplaceEach(positions, [this](const StudentView& stu) { return Applied(stu); });
  }
};

// A modify answer: ENTER on an empty line keeps the field (empty result),
// anything else is the whole line, blanks included.
std::string AskLine(const char* prompt) {
  Console& io = console();
  io.out() << Translated(prompt);
  io.Discard();
  return io.EnterPressed() ? std::string() : io.Line();
}

// Asks the fields after the number, as modifying does.
void AskOtherFields(FieldAnswers& answers) {
  Console& io = console();
  answers.name = AskLine(kNamePrompt);
  io.out() << Translated(kGenderPrompt);
  io.Discard();
  if (!io.EnterPressed()) answers.gender = AskGender(Echo::Nothing);
  answers.phone = AskLine(kPhonePrompt);
  answers.wechat = AskLine(kWechatPrompt);
  answers.dormitory = AskLine(kDormitoryPrompt);
  io.out() << Translated(kScorePrompt);
  io.Discard();
  if (!io.EnterPressed()) answers.score = AskScore();
}

constexpr const char* kNewNumberPrompt = MessageId("\n\tInput a new student No.: ");
constexpr const char* kNumberAgainPrompt = MessageId("\n\tPlease input a StudentNo. again: ");

// What a find-then-act command does after acting on one query's students.
enum class AfterAct { AskAgain, Leave };

// Changes every found student (one entry per hit) with the same answers.
void ModifyAll(const std::vector<std::size_t>& hits) {
  Console& io = console();
  io.out() << Translated(
      "\n\tYou are going to change all the above students. "
      "Input the information to be changed. If make no change, press the ENTER key.\n");
  FieldAnswers answers;
  answers.no = AskLine(kNewNumberPrompt);
  AskOtherFields(answers);
  std::size_t changed = 0;
  if (answers.any()) {
    // Each hit is written back into the very entry it was found at, so
    // students that share a number are never mixed up. Setting the same
    // answers again on a student found twice changes nothing more.
    answers.ApplyAt(hits);
    std::string rows;
    for (std::size_t position : hits) AppendListingRow(rows, STU[position], io.controls());
    WriteRows(io.out(), rows);
    changed = hits.size();
  }
  io.out() << Format(Translated("\n\tThere are %1 students changed.\n"), changed);
}

bool HasNumber(const std::string& number) {
  return std::any_of(STU.begin(), STU.end(),
                     [&](const StudentView& stu) { return stu.getNo() == number; });
}

// Changes every student of the roster whose number is typed, found by the
// query or not. The first character of the number is already waiting.
AfterAct ModifyByNumber() {
  Console& io = console();
  std::string number = io.Line();
  while (!HasNumber(number)) {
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
  answers.no = AskLine(kNewNumberPrompt);
  AskOtherFields(answers);
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < STU.size(); ++i) {
    if (STU[i].getNo() == number) positions.push_back(i);
  }
  if (answers.any()) answers.ApplyAt(positions);
  std::string rows;
  for (std::size_t position : positions) AppendListingRow(rows, STU[position], io.controls());
  WriteRows(io.out(), rows);
  io.out() << Format(Translated("\n\tThe student with StudentNo.: %1 has been changed.\n"),
                     io.Shown(answers.no.empty() ? number : answers.no));
  return AfterAct::AskAgain;
}

// Deletes every found student. A student equal to a found one in all seven
// fields gives the same hits and so is found too: exact duplicates all go.
std::size_t DeleteFound(const std::vector<std::size_t>& hits) {
  std::vector<bool> marked(STU.size(), false);
  for (std::size_t position : hits) marked[position] = true;
  return STU.RemoveWhere(marked);
}

std::size_t DeleteNumber(const std::string& number) {
  std::vector<bool> marked(STU.size(), false);
  for (std::size_t i = 0; i < STU.size(); ++i) marked[i] = STU[i].getNo() == number;
  return STU.RemoveWhere(marked);
}

}  // namespace

void Search() {
  CheckData();
  while (std::optional<std::string> query =
             AskQuery(MessageId("\n\tPlease input information of the student: "))) {
    ListHits(*query);
  }
}

void AddStudent() {
  Console& io = console();
  for (;;) {
    ShowNotice();
    std::string no = AskWord(kNumberPrompt);
    if (no == "000") return;
    std::string name = AskWord(kNamePrompt);
    io.out() << Translated(kGenderPrompt);
    io.Discard();
    char gender = AskGender(Echo::RejectedAnswer);
    std::string phone = AskWord(kPhonePrompt);
    std::string wechat = AskWord(kWechatPrompt);
    std::string dormitory = AskWord(kDormitoryPrompt);
    // No discard here: a second word on the dormitory line is the score.
    io.out() << Translated(kScorePrompt);
    double score = AskScore();
    STU.Add(StudentView(no, name, gender, phone, wechat, dormitory, score));
    std::string row;
    AppendListingRow(row, STU[STU.size() - 1], io.controls());
    io.out() << Translated("\n\tA student has been added.\n");
    WriteRows(io.out(), row);
    io.out() << "\n";
  }
}

namespace {

// The loop of Modify and Delete: find students with a query (until one finds
// some), then act on all of them on ENTER, or on the students with a typed
// number. Ends on 000 at the query prompt, or when an action says so.
void FindThenAct(const char* findPrompt, const char* choicePrompt,
                 void (*actOnAll)(const std::vector<std::size_t>& hits),
                 AfterAct (*actOnNumber)()) {
  Console& io = console();
  CheckData();
  while (std::optional<std::vector<std::size_t>> hits = FindStudents(findPrompt)) {
    io.out() << Translated(choicePrompt);
    io.Discard();
    if (io.EnterPressed()) {
      actOnAll(*hits);
    } else if (actOnNumber() == AfterAct::Leave) {
      return;
    }
  }
}

// Deletes the students with a typed number, asking again while no student
// has it; 000 leaves the command. The first character is already waiting.
AfterAct DeleteByNumber() {
  Console& io = console();
  std::string number = io.Line();
  std::size_t deleted = 0;
  while (number != "000" && (deleted = DeleteNumber(number)) == 0) {
    io.out() << Format(Translated("\n\tThere is no student with StudentNo.: %1\n"),
                       io.Shown(number));
    ShowNotice();
    io.out() << Translated(kNumberAgainPrompt);
    number = io.Line();
  }
  io.out() << Format(Translated("\n\tThere are %1 students deleted with StudentNo.: %2\n"), deleted,
                     io.Shown(number));
  return number == "000" ? AfterAct::Leave : AfterAct::AskAgain;
}

}  // namespace

bool ModifyStudent() {
  FindThenAct(MessageId("\n\tTo modify students, we need to find them first."
                        "\n\tPlease input information of the students to be changed:"),
              MessageId("\n\tPress ENTER to modify all or input the StudentNo.:"), ModifyAll,
              ModifyByNumber);
  return true;
}

bool DeleteStudent() {
  FindThenAct(
      MessageId("\n\tTo delete students, we need to find them first."
                "\n\tPlease input information of the students to be deleted:"),
      MessageId("\n\tPress ENTER to delete all or input the StudentNo.:"),
      [](const std::vector<std::size_t>& hits) {
        console().out() << Format(Translated("\n\tThere are %1 students deleted.\n"),
                                  DeleteFound(hits));
      },
      DeleteByNumber);
  return true;
}

bool ClearData() {
  setGreenonBlack();
  console().out() << Format(Translated("\n\tAll the %1 data has bee cleared.\n"), STU.size());
  setWhiteonBlack();
  STU.Clear();  // gives the memory of a large roster back
  sharedFiles().LetGo();
  return true;
}

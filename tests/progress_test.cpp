// The progress line of long work: its text, when it is drawn, how it fits
// the terminal and leaves it clean, and what the commands count on it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/session.h"
#include "commands/load_save.h"
#include "commands/search_edit.h"
#include "commands/sort.h"
#include "commands/statistics.h"
#include "core/messages.h"
#include "core/roster.h"
#include "core/sort_keys.h"
#include "core/text.h"
#include "dialogue.h"
#include "formats/roster_format.h"
#include "terminal/console.h"
#include "terminal/progress_line.h"

namespace {

using namespace std::chrono_literals;
using Clock = ProgressLine::Clock;

// When the lines of the tests began; they have the usual delay and interval.
const Clock::time_point kStart{};

TEST(ProgressTextTest, TellsThePercentageAndTheTimeLeftOnceKnown) {
  struct Case {
    int percent;
    std::optional<std::chrono::seconds> left;
    std::string text;
  };
  const Case cases[] = {
      {0, std::nullopt, "Sorting by Name: 0%"},
      {45, 3s, "Sorting by Name: 45% (about 3 s left)"},
      {10, 89s, "Sorting by Name: 10% (about 89 s left)"},
      {10, 90s, "Sorting by Name: 10% (about 2 min left)"},
      {5, 1000s, "Sorting by Name: 5% (about 17 min left)"},
  };
  const std::string task = ProgressTaskText(kSortKeys[1].progress);
  for (const Case& c : cases) EXPECT_EQ(ProgressText(task, c.percent, c.left), c.text);
}

TEST(ProgressTextTest, InChineseTheValuesTakeTheirPlaces) {
  SpeakingChinese chinese;
  const std::string task = ProgressTaskText(kSortKeys[1].progress);
  EXPECT_EQ(ProgressText(task, 45, 3s),
            "\xE6\xAD\xA3\xE5\x9C\xA8\xE6\x8C\x89\xE5\xA7\x93\xE5\x90\x8D\xE6\x8E\x92"
            "\xE5\xBA\x8F\xEF\xBC\x9A"                                // 正在按姓名排序：
            "45%\xEF\xBC\x88\xE5\x89\xA9\xE4\xBD\x99\xE7\xBA\xA6 3 "  // 45%（剩余约 3
            "\xE7\xA7\x92\xEF\xBC\x89");                              // 秒）
  // The widest line: a file's longest name and the longest estimate.
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += "\xE5\xAD\xA6";
  std::ostringstream out;
  ProgressLine line(out, ProgressTaskText(ProgressTask::Loading, wide), kStart, {});
  line.Show(0.05, kStart + 85s, 80);
  EXPECT_NE(line.text().find("27"), std::string::npos);  // the estimate kept
  EXPECT_LE(MessageWidth(line.text()), 79u);
}

TEST(ProgressTextTest, ALongFileNameKeepsItsEnd) {
  EXPECT_EQ(ProgressTaskText(ProgressTask::Loading, "stu.txt"), "Loading stu.txt");
  const std::string name = "/home/someone/rosters/2024/autumn/class-of-computer-science-b.txt";
  const std::string text = ProgressTaskText(ProgressTask::Saving, name);
  EXPECT_EQ(text, "Saving ...utumn/class-of-computer-science-b.txt");
  // Double-width characters: whole characters only, within the same columns.
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += "\xE5\xAD\xA6";  // 学
  const std::string shortened = ProgressTaskText(ProgressTask::Loading, wide);
  EXPECT_EQ(shortened, "Loading ..." + wide.substr(0, 18 * 3));
}

TEST(ProgressLineTest, ShowsAfterTheDelayAtMostTenTimesASecond) {
  std::ostringstream out;
  ProgressLine line(out, "Loading stu.txt", kStart, {});
  EXPECT_FALSE(line.Due(kStart + 499ms));
  EXPECT_TRUE(line.Due(kStart + 500ms));
  line.Show(0.1, kStart + 500ms, 80);
  EXPECT_EQ(out.str(), "\rLoading stu.txt: 10%");
  EXPECT_FALSE(line.Due(kStart + 599ms));
  EXPECT_TRUE(line.Due(kStart + 600ms));
}

// Successive draws of one line: the percentage never goes back and stops
// short of 100; the time left is told once a second has passed and a
// twentieth is done, from the rate so far.
TEST(ProgressLineTest, EstimatesTheTimeLeftFromTheRateSoFar) {
  struct Draw {
    std::chrono::milliseconds at;
    double done;
    std::string text;
  };
  const Draw draws[] = {
      {500ms, 0.02, "Sorting by Name: 2%"},
      {900ms, 0.1, "Sorting by Name: 10%"},    // under a second
      {1000ms, 0.04, "Sorting by Name: 10%"},  // under a twentieth, and no step back
      {2000ms, 0.5, "Sorting by Name: 50% (about 2 s left)"},
      {3000ms, 0.25, "Sorting by Name: 50% (about 9 s left)"},
      {60000ms, 0.25, "Sorting by Name: 50% (about 3 min left)"},
      {61000ms, 1.0, "Sorting by Name: 99% (about 1 s left)"},
  };
  std::ostringstream out;
  ProgressLine line(out, "Sorting by Name", kStart, {});
  for (const Draw& draw : draws) {
    line.Show(draw.done, kStart + draw.at, 80);
    EXPECT_EQ(line.text(), draw.text) << draw.at.count() << " ms";
  }
}

TEST(ProgressLineTest, FitsTheTerminalAndLeavesItClean) {
  // The widest line on 80 columns: the longest name a line gives a file,
  // double-width, and an estimate.
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += "\xE5\xAD\xA6";
  std::ostringstream out;
  ProgressLine widest(out, ProgressTaskText(ProgressTask::Loading, wide), kStart, {});
  widest.Show(0.05, kStart + 85s, 80);
  EXPECT_EQ(widest.text().substr(widest.text().find(':')), ": 5% (about 27 min left)");
  EXPECT_LE(DisplayWidth(widest.text()), 79u);

  // On a narrow terminal the estimate goes first, then the end of the text.
  ProgressLine narrow(out, "Computing the statistics", kStart, {});
  narrow.Show(0.5, kStart + 2s, 30);
  EXPECT_EQ(narrow.text(), "Computing the statistics: 50%");
  narrow.Show(0.6, kStart + 3s, 20);
  EXPECT_EQ(narrow.text(), "Computing the stati");  // 19 columns

  // Each text is drawn over the erased line, on every row that it takes
  // now: a terminal narrowed to 30 wrapped the 40 columns shown onto two
  // rows, one narrowed to 10 the next 23 onto three. The erase leaves the
  // cursor at the line's start.
  out.str("");
  ProgressLine line(out, "Saving stu_out.txt", kStart, {});
  line.Show(0.5, kStart + 2s, 80);
  line.Show(0.6, kStart + 3s, 30);
  line.Show(0.6, kStart + 4s, 10);
  line.Show(0.6, kStart + 5s, 10);  // nothing new
  line.Erase(10);
  line.Erase(10);  // once only
  const std::string first = "Saving stu_out.txt: 50% (about 2 s left)";
  const std::string second = "Saving stu_out.txt: 60%";
  EXPECT_EQ(out.str(), "\r" + first + "\r\x1b[1A\x1b[J" + second + "\r\x1b[2A\x1b[J" + "Saving st" +
                           "\r\x1b[K");
  EXPECT_FALSE(line.shown());
}

// ---- The commands' long work ----

// Students enough for the work on both cores, with names, phones and
// scores in no order.
std::vector<Student> ManyStudents() {
  std::vector<Student> students;
  unsigned state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  for (int i = 0; i < 70000; ++i) {
    students.emplace_back("S" + std::to_string(100000 + i), "Name" + std::to_string(next() % 50000),
                          next() % 2 ? 'M' : 'F', std::to_string(13800000000u + next() % 100000),
                          "wx" + std::to_string(i), "D" + std::to_string(next() % 40),
                          static_cast<double>(next() % 1000) / 10);
  }
  return students;
}

// What a command wrote on its output and on its errors.
struct Written {
  std::string output;
  std::string errors;
};

Written RunWith(bool progress, const std::function<void(Session&)>& command,
                const std::vector<Student>& roster, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out, errors;
  Console::Options options;
  options.progress = progress;
  Console console(in, out, options);
  console.BindErrors(errors);
  // Every count that the main thread makes draws.
  Session session(console, ProgressLine::Timing{0ms, 0ms});
  session.roster = Roster(roster);
  command(session);
  console.Flush();
  return {out.str(), errors.str()};
}

// Every command that may run long draws its line from the start and counts
// its work to near the end; the line is erased at the end, and the output
// is the same as without it.
TEST(LongWorkTest, CommandsCountTheirWorkAndEraseTheLine) {
  struct Case {
    std::function<void(Session&)> command;
    std::string input;
    std::string task;
  };
  const Case cases[] = {
      {[](Session& s) { LoadData(s); }, "\n", "Loading stu.txt"},
      {SortCommand(1), "\n", "Sorting by Name"},
      {SortCommand(6), "x\n", "Sorting by Score"},
      {Search, "S100001\n000\n", "Searching the roster"},
      {StatisticsData, "", "Computing the statistics"},
      {[](Session& s) { SaveDataToFile(s); }, "\n", "Saving stu_out.txt"},
  };
  const std::vector<Student> roster = ManyStudents();
  ScratchFolder folder;
  {
    std::string bytes;
    AppendRosterHeader(bytes);
    for (const Student& stu : roster) AppendRosterRecord(bytes, stu);
    WriteFile("stu.txt", bytes);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task);
    const Written without = RunWith(false, c.command, roster, c.input);
    const Written with = RunWith(true, c.command, roster, c.input);
    EXPECT_EQ(with.output, without.output);
    EXPECT_EQ(without.errors, "");
    const std::string& errors = with.errors;
    ASSERT_EQ(errors.rfind("\r" + c.task + ": 0%", 0), 0u) << errors.substr(0, 80);
    int last = -1;
    std::size_t draws = 0;
    const std::string begins = c.task + ": ";
    for (std::size_t at = errors.find(begins); at != std::string::npos;
         at = errors.find(begins, at + 1)) {
      const int percent = std::stoi(errors.substr(at + begins.size()));
      EXPECT_GE(percent, last);
      last = percent;
      ++draws;
    }
    EXPECT_GT(draws, 2u);
    EXPECT_GE(last, 90);
    // The last bytes erase the line.
    EXPECT_TRUE(errors.ends_with("\r\x1b[K")) << errors.substr(errors.size() - 40);
  }
}

}  // namespace

// A roster loaded at start-up under a limit on the address space: the load
// runs out of memory and keeps the students read before, and a save over
// that file asks first, as after a bad record; a save to another name does
// not. The optimised program, without AddressSanitizer, which maps more
// than any limit leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "formats/roster_format.h"
#include "process.h"
#include "terminal_session.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSavePrompt = "or input a file name:";

TEST(MemoryCutTest, ASaveOverARosterThatMemoryCutShortAsks) {
  const fs::path folder = FreshTestFolder("memory-cut");
  std::string bytes;
  AppendRosterHeader(bytes);
  for (int i = 0; i < 2000000; ++i) {
    const std::string n = std::to_string(i);
    AppendRosterRecord(bytes, Student("S" + n, "Name" + n, i % 2 ? 'M' : 'F', "138" + n, "wx" + n,
                                      "D" + n, i % 100));
  }
  const struct {
    std::string_view keys;
    bool overwritten;
  } answers[] = {{"y\r", true}, {"\r", false}, {"000\r", false}};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.keys);
    std::ofstream(folder / "stu.txt", std::ios::binary) << bytes;
    // 100 MB: the program runs, and a roster of 2,000,000 students does not
    // fit. On one processor, so that the save's pieces in flight (one set
    // for each processor) fit in what the load left, as the test is of the
    // question, not of how much a save needs.
    TerminalSession session(
        {"sh", "-c", "ulimit -v 100000 && exec taskset -c 0 \"$0\"", STUKEL_BINARY}, folder);
    ASSERT_TRUE(session.WaitFor("there is not enough memory for more students"));
    session.Answer(kChoose, "16\r");
    session.Answer(kSavePrompt, "stu.txt\r");
    EXPECT_TRUE(session.WaitFor("File stu.txt was loaded only in part"));
    session.Answer("Input y to save all the same, or ENTER to choose another name:", answer.keys);
    if (answer.keys == "\r") {
      session.Answer(kSavePrompt, "other.txt\r");
      EXPECT_TRUE(session.WaitFor("students saved to file: other.txt.")) << session.output();
    }
    session.Answer(kPauseText, "\r");
    session.Answer(kChoose, "18\r");
    EXPECT_EQ(session.Finish(), 0);
    const std::string saved = Slurp((folder / "stu.txt").string());
    EXPECT_EQ(saved == bytes, !answer.overwritten);
    if (answer.overwritten) {
      EXPECT_LT(saved.size(), bytes.size());
    }
  }
  fs::remove_all(folder);
}

}  // namespace

// Whole sessions through the menu loop: the menu box, choosing, the pause,
// Clear Data, Exit and the end of input.
#include <gtest/gtest.h>

#include "core/roster.h"
#include "dialogue.h"
#include "platform/conventions.h"
#include "terminal/console.h"

namespace {

// A number that is no menu choice gets this text, then the pause and the menu again; input that
// does not read as an integer gets kAgain and is asked for again without either.
const std::string kInvalid = std::string("\n\t\tInvalid") + platform::kFullWidthExclamation + "\n";
const std::string kAgain = "Invalid. Please choose again:";

const std::string kExit = Bear(platform::kWhiteStar) + "\n\tThank you! ~~Bye~~\n\n";
// Written where kExit would be; the status is still 0.
const std::string kEnded = "\n";  // the end of input: one line end

const std::vector<Student> kFive = {
    Student("S1", "A", 'M', "1", "w1", "d1", 1), Student("S2", "B", 'F', "2", "w2", "d2", 2),
    Student("S3", "C", 'M', "3", "w3", "d3", 3), Student("S4", "D", 'F', "4", "w4", "d4", 4),
    Student("S5", "E", 'M', "5", "w5", "d5", 5)};

using Case = DialogueCase;

class MenuSession : public ::testing::TestWithParam<Case> {};

// The whole output is compared, so a menu drawn once too often or a missing pause fails as surely
// as a wrong word.
TEST_P(MenuSession, WritesExactly) {
  const Case& c = GetParam();
  Outcome outcome = RunMenu(c.roster, c.input);
  EXPECT_EQ(outcome.output, c.expected);
  EXPECT_EQ(outcome.status, 0);
}

const std::string kCleared5 = "\n\tAll the 5 data has bee cleared.\n";
const std::string kCleared0 = "\n\tAll the 0 data has bee cleared.\n";

// After a command or a refused number the pause takes one whole line, hence the empty line after
// each such choice. In "15\nxyz18\n18\n" the pause takes "xyz18", and only the last 18 exits.
// 2147483648 and -2147483649 lie one beyond each end of a 32-bit int, so they are asked for again
// like "abc".
INSTANTIATE_TEST_SUITE_P(
    Menu, MenuSession,
    ::testing::Values(
        Case{"Exit", {}, "18\n", kMenu + kExit},
        Case{"NonNumericAsksAgainWithoutTheMenu", {}, "abc\n18\n", kMenu + kAgain + kExit},
        Case{"OutOfRangeNumbers",
             {},
             "0\n\n-3\n\n19\n\n18\n",
             kMenu + kInvalid + kPause + kMenu + kInvalid + kPause + kMenu + kInvalid + kPause +
                 kMenu + kExit},
        Case{"TooLargeForAnInteger",
             {},
             "2147483648\n-2147483649\n9999999999\n18\n",
             kMenu + kAgain + kAgain + kAgain + kExit},
        Case{"EmptyLinesPrintNothing", {}, "\n\n  \n18\n", kMenu + kExit},
        Case{"RestOfTheLineIsDropped", kFive, "15xyz\n\n15 4\n\n18\n",
             kMenu + kCleared5 + kPause + kMenu + kCleared0 + kPause + kMenu + kExit},
        Case{"FractionSelectsItsWholePart",
             {},
             "15.9\n\n18\n",
             kMenu + kCleared0 + kPause + kMenu + kExit},
        Case{"PauseDropsTheRestOfItsLine",
             {},
             "15\nxyz18\n18\n",
             kMenu + kCleared0 + kPause + kMenu + kExit},
        Case{"EndOfInputAtTheMenu", {}, "", kMenu + kEnded},
        Case{"EndOfInputAfterARejectedChoice", {}, "abc", kMenu + kAgain + kEnded},
        Case{"EndOfInputAtThePause",
             {},
             "15\n",
             kMenu + kCleared0 + "\n\tPRESS ANY KEY TO RETURN TO THE MENU." + kEnded}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The cases above compare only output and status; this one looks at the roster itself, after a
// second clear that finds it empty.
TEST(MenuTest, ClearDataEmptiesTheRoster) {
  Outcome outcome = RunMenu(kFive, "15\n\n15\n\n18\n");
  EXPECT_TRUE(outcome.roster.empty());
}

TEST(MenuTest, MenuBoxLinesAreFiftyNineCharactersWide) {
  std::string box = kMenu.substr(0, kMenu.find("\n\tPlease choose:"));
  std::size_t lines = 0;
  for (std::size_t start = 0; start < box.size();) {
    std::size_t end = box.find('\n', start);
    std::string line = box.substr(start, end - start);
    if (!line.empty()) {
      // size() counts bytes, which equal characters only while the box is plain ASCII.
      EXPECT_EQ(line.size(), 59u) << line;
      ++lines;
    }
    // The box must end with a line end: with none found, end is npos, end + 1 wraps to 0 and the
    // loop starts over.
    start = end + 1;
  }
  // Without the count, an empty box would pass, as no width would be checked.
  EXPECT_EQ(lines, 22u);
}

}  // namespace

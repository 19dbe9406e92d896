// Control characters in data and answers on a terminal: every listing and
// every message that echoes them shows them visibly, padded by what is
// shown; through a pipe they pass as they are.
#include <gtest/gtest.h>

#include "core/text.h"
#include "dialogue.h"

namespace {

// Escape sequences that clear the screen and set the window title, a bell,
// DEL, a C1 CSI and a start-of-heading byte, one in each text field.
const Student kLi("S001", "Li", 'M', "13800138001", "wx_li", "D1-101", 90);
const Student kRogue("S\x1b[2J", "x\x1b]0;x\x07y", 'M', "1\x7f", "w\xC2\x9B", "d\x01", 50);

Console::Options OnATerminal() {
  Console::Options options;
  options.controls = ControlBytes::Shown;
  return options;
}

TEST(ShownControlsTest, RowsShowThemAndLineUp) {
  Outcome outcome = RunMenu({kLi, kRogue}, "2\n\n18\n", OnATerminal());
#ifdef _WIN32
  std::string wechat;  // GBK text, where C2 9B is a character: padded as ever
  AppendPadded(wechat, "w\xC2\x9B", 5, Adjust::Left);
#else
  const std::string wechat = "w<U+009B>";
#endif
  const std::string row = std::string("S^[[2J  ") + "  " + "x^[]0;x^Gy  " + "  " + "Male  " + "  " +
                          "1^?        " + "  " + wechat + "\t" + "d^A     " + "   " + "50\n";
  EXPECT_NE(outcome.output.find(kTitle + Row(kLi) + row), std::string::npos) << outcome.output;

  // Through a pipe the row is the one the record has always written.
  Outcome piped = RunMenu({kLi, kRogue}, "2\n\n18\n");
  EXPECT_NE(piped.output.find(kTitle + Row(kLi) + Row(kRogue)), std::string::npos);
}

TEST(ShownControlsTest, NoListingOrEchoSendsThem) {
  struct Case {
    const char* what;
    std::string input;
  };
  const Case cases[] = {
      {"show all", "2\n\n18\n"},
      {"selected columns", "17\n\n\n\n\n\n\n\n\n18\n"},
      {"search hits and the query", "3\nx\x1b]0;x\x07y\n000\n\n18\n"},
      {"search without hits", "3\nnobody\x1b[2J\n000\n\n18\n"},
      {"sort", "8\n\n\n18\n"},
      {"statistics", "14\n\n18\n"},
      {"add: a rejected gender and the new row",
       "4\nS9\x1b[A\nBob\x7f\n\x1b\nM\n1\nw\nd\n5\n000\n\n18\n"},
      {"modify all: the changed rows", "5\nS001\n\n\x1b[2J\n\n\n\n\n\n\n000\n\n18\n"},
      {"modify by number", "5\nS001\nS\x1b[2J\n\n\n\n\n\n\n\n000\n\n18\n"},
      {"delete by a number that no student has", "6\nS001\nX\x1b[2J\n000\n\n18\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunMenu({kLi, kRogue}, c.input, OnATerminal());
    const std::string& output = outcome.output;
    EXPECT_EQ(output.find_first_of(std::string("\x1b\x07\x7f\x01\x00", 5)), std::string::npos)
        << c.what << ":\n"
        << output;
#ifndef _WIN32
    EXPECT_EQ(output.find("\xC2\x9B"), std::string::npos) << c.what;
#endif
    EXPECT_NE(output.find("^["), std::string::npos) << c.what;
    // Shown, not changed: the roster keeps the bytes.
    EXPECT_EQ(RunMenu({kLi, kRogue}, c.input).roster, outcome.roster) << c.what;
  }
}

}  // namespace

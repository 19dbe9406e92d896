// The answer readers against the dialogue rules: what each way of reading
// takes, what it leaves, the begun-line discard and the end of input; the
// same through a line editor, which gets the prompt's line; control
// characters of data shown on a terminal.
#include "terminal/console.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "platform/conventions.h"
#include "terminal/line_editor.h"

namespace {

struct Bound {
  explicit Bound(const std::string& input) : in(input), console(in, out) {}
  // What is left unread, as the next Line() answers show.
  std::string Rest() {
    std::string rest;
    try {
      for (;;) rest += console.Line() + "|";
    } catch (const InputEnded&) {
    }
    return rest;
  }
  std::istringstream in;
  std::ostringstream out;
  Console console;
};

TEST(ConsoleTest, WordSkipsBlankLinesAndLeavesTheRestOfItsLine) {
  Bound b("\n  \t\n  Li Ming\nnext\n");
  EXPECT_EQ(b.console.Word(), "Li");
  EXPECT_EQ(b.Rest(), " Ming|next|");
}

TEST(ConsoleTest, CharacterTakesTheFirstNonBlank) {
  Bound b("\n   male\n");
  EXPECT_EQ(b.console.Character(), 'm');
  EXPECT_EQ(b.Rest(), "ale|");
}

TEST(ConsoleTest, NumberTakesTheLongestDecimalStart) {
  struct Case {
    const char* input;
    std::optional<double> number;
    const char* rest;
  };
  const Case cases[] = {
      {"90\n", 90, "|"},
      {"  85.5abc\n", 85.5, "abc|"},
      {"+85\n", 85, "|"},
      {"8.5e1\n", 85, "|"},
      {"1e\n", 1, "e|"},  // an exponent mark without digits stays unread
      {"2e+x\n", 2, "e+x|"},
      {".5\n", 0.5, "|"},
      {"7.\n", 7, "|"},
      {"-3\n", -3, "|"},
      {"abc\n", std::nullopt, "abc|"},
      {"+\n", std::nullopt, "+|"},
      {"-.x\n", std::nullopt, "-.x|"},
      {"inf\n", std::nullopt, "inf|"},
      {"nan\n", std::nullopt, "nan|"},
      {"0x10\n", 0, "x10|"},
      {"1e999\n", std::nullopt, "|"},  // out of a double's range
  };
  for (const Case& c : cases) {
    Bound b(c.input);
    EXPECT_EQ(b.console.Number(), c.number) << c.input;
    EXPECT_EQ(b.Rest(), c.rest) << c.input;
  }
}

TEST(ConsoleTest, IntegerFitsThirtyTwoBits) {
  struct Case {
    const char* input;
    std::optional<int> number;
  };
  const Case cases[] = {
      {"3abc\n", 3},
      {"7.9\n", 7},
      {"-3\n", -3},
      {"+4\n", 4},
      {"2147483647\n", 2147483647},
      {"-2147483648\n", -2147483647 - 1},
      {"2147483648\n", std::nullopt},
      {"-2147483649\n", std::nullopt},
      {"99999999999999999999\n", std::nullopt},
      {"abc\n", std::nullopt},
      {"-x\n", std::nullopt},
  };
  for (const Case& c : cases) {
    Bound b(c.input);
    EXPECT_EQ(b.console.Integer(), c.number) << c.input;
  }
}

TEST(ConsoleTest, LineKeepsBlanksAndAtMost1023Characters) {
  std::string longLine(1500, 'x');
  Bound b("  Li Ming  \r\n" + longLine + "\nafter\n");
  EXPECT_EQ(b.console.Line(), "  Li Ming  ");
  EXPECT_EQ(b.console.Line(), std::string(1023, 'x'));
  EXPECT_EQ(b.console.Line(), "after");
}

TEST(ConsoleTest, CarriageReturnOnlyBeforeLineFeedIsDropped) {
  Bound b("a\rb\r\n\r\n");
  EXPECT_EQ(b.console.Line(), "a\rb");
  EXPECT_TRUE(b.console.EnterPressed());
}

TEST(ConsoleTest, DiscardDropsOnlyABegunLine) {
  Bound b("first\nsecond\n");
  b.console.Discard();  // nothing of the first line was looked at yet
  EXPECT_EQ(b.console.Word(), "first");
  b.console.Discard();  // the rest of the first line, its line end included
  EXPECT_EQ(b.Rest(), "second|");

  Bound looked("\nnext\n");
  EXPECT_TRUE(looked.console.EnterPressed());  // a look begins the line
  looked.console.Discard();
  EXPECT_EQ(looked.Rest(), "next|");

  Bound taken("abc\nnext\n");
  EXPECT_EQ(taken.console.Line(), "abc");  // taking the line end ends the line
  taken.console.Discard();
  EXPECT_EQ(taken.Rest(), "next|");
}

TEST(ConsoleTest, KeyTakesAnyCharacter) {
  Bound b("\nxyz\n");
  EXPECT_EQ(b.console.Key(), '\n');
  EXPECT_EQ(b.console.Key(), 'x');
  b.console.Discard();
  EXPECT_THROW(b.console.Key(), InputEnded);
}

TEST(ConsoleTest, EndOfInputEndsEveryReadThatNeedsACharacter) {
  using Read = void (*)(Console&);
  const Read skippingReads[] = {[](Console& c) { c.Word(); }, [](Console& c) { c.Character(); },
                                [](Console& c) { c.Number(); }, [](Console& c) { c.Integer(); }};
  for (Read read : skippingReads) {
    Bound b("  \n\t");  // only blanks remain
    EXPECT_THROW(read(b.console), InputEnded);
  }
  const Read otherReads[] = {[](Console& c) { c.Line(); }, [](Console& c) { c.Key(); },
                             [](Console& c) { c.EnterPressed(); }};
  for (Read read : otherReads) {
    Bound b("");
    EXPECT_THROW(read(b.console), InputEnded);
  }
}

TEST(ConsoleTest, ALastLineWithoutLineEndIsAnAnswer) {
  Bound b("12");
  EXPECT_EQ(b.console.Integer(), 12);
  EXPECT_THROW(b.console.Integer(), InputEnded);

  Bound line("last");
  EXPECT_EQ(line.console.Line(), "last");
  EXPECT_THROW(line.console.Line(), InputEnded);

  Bound word("a b");
  EXPECT_EQ(word.console.Word(), "a");
  EXPECT_EQ(word.console.Word(), "b");
  EXPECT_THROW(word.console.Word(), InputEnded);
}

TEST(ConsoleTest, TheFixedQuestionsAnswerNotEnterAtTheEnd) {
  Bound b("\n");
  EXPECT_TRUE(b.console.EnterPressedBeforeEnd());
  b.console.Discard();
  EXPECT_FALSE(b.console.EnterPressedBeforeEnd());
  EXPECT_FALSE(b.console.EnterPressedBeforeEnd());
  b.console.Discard();  // discarding never ends the program
  EXPECT_THROW(b.console.EnterPressed(), InputEnded);
}

TEST(ConsoleTest, ColoursOnlyWhenAskedFor) {
  std::istringstream in;
  std::ostringstream plain, coloured;
  Console off(in, plain);
  off.SetColour(Colour::Red);
  EXPECT_EQ(plain.str(), "");
#ifndef _WIN32
  Console on(in, coloured, Console::Options{false, true});
  on.SetColour(Colour::Green);
  on.SetColour(Colour::White);
  EXPECT_EQ(coloured.str(), "\x1b[92;40m\x1b[97;40m");
#endif
}

// Answers lines from a list, and notes each prompt it was given and what
// the output had received by then.
class ScriptedEditor : public LineEditor {
 public:
  ScriptedEditor(std::vector<std::string> lines, const std::ostringstream& screen)
      : lines_(std::move(lines)), screen_(screen) {}
  std::optional<std::string> ReadLine(std::string_view prompt) override {
    prompts.emplace_back(prompt);
    screens.push_back(screen_.str());
    if (next_ == lines_.size()) return std::nullopt;
    return lines_[next_++];
  }
  std::vector<std::string> prompts;
  std::vector<std::string> screens;

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  const std::ostringstream& screen_;
};

struct Edited {
  explicit Edited(std::vector<std::string> lines) {
    auto scripted = std::make_unique<ScriptedEditor>(std::move(lines), out);
    editor = scripted.get();
    console = std::make_unique<Console>(in, out, Console::Options{}, std::move(scripted));
  }
  std::istringstream in{"the stream is not read"};
  std::ostringstream out;
  ScriptedEditor* editor;
  std::unique_ptr<Console> console;
};

TEST(ConsoleTest, AnEditorGetsThePromptsLineAndTheFinishedLinesGoFirst) {
  Edited e({"  Li Ming", "x"});
  e.console->out() << "\n\tNOTICE\n\x1b[97;40m\n\tName: ";
  EXPECT_EQ(e.console->Word(), "Li");
  EXPECT_EQ(e.editor->prompts, std::vector<std::string>{"\tName: "});
  EXPECT_EQ(e.editor->screens, std::vector<std::string>{"\n\tNOTICE\n\x1b[97;40m\n"});
  // The rest of the line is read without the editor; a discard drops it.
  e.console->out() << "\n\tNext: ";
  EXPECT_EQ(e.console->Word(), "Ming");
  EXPECT_EQ(e.editor->prompts.size(), 1u);
  e.console->Discard();
  EXPECT_EQ(e.console->Line(), "x");
  EXPECT_EQ(e.editor->prompts.back(), "\tNext: ");
  // The editor draws the prompts; an explicit flush writes an unfinished
  // line too.
  e.console->out() << "\n\tBye";
  e.console->Flush();
  EXPECT_EQ(e.out.str(), "\n\tNOTICE\n\x1b[97;40m\n\n\n\tBye");
}

TEST(ConsoleTest, LinesFromAnEditorReadAsTheSameLinesFromAStream) {
  Edited e({"3abc", "", "  85.5 M", "a\r"});
  EXPECT_EQ(e.console->Integer(), 3);
  e.console->Discard();
  EXPECT_TRUE(e.console->EnterPressed());
  e.console->Discard();
  EXPECT_EQ(e.console->Number(), 85.5);
  EXPECT_EQ(e.console->Character(), 'M');
  EXPECT_TRUE(e.console->EnterPressed());
  e.console->Discard();
  EXPECT_EQ(e.console->Line(), "a");  // a CR before the line end is no part of it
  EXPECT_FALSE(e.console->EnterPressedBeforeEnd());
  EXPECT_THROW(e.console->Key(), InputEnded);
  EXPECT_THROW(e.console->Line(), InputEnded);
  EXPECT_EQ(e.editor->prompts.size(), 5u);  // the end of input is not asked again
}

TEST(ConsoleTest, EditorPromptsExpandTabsAndMarkColoursAsTakingNoColumns) {
  EXPECT_EQ(EditorPrompt("\tPlease choose:", '\1'), "        Please choose:");
  EXPECT_EQ(EditorPrompt("ab\tc\t", '\1'), "ab      c       ");
  // A wide character takes two columns before the tab.
  EXPECT_EQ(EditorPrompt("\xE6\x9D\x8E\tx", '\1'), "\xE6\x9D\x8E      x");
  EXPECT_EQ(EditorPrompt("\x1b[91;40m\tRed\x1b[97;40m:", '\1'),
            "\1\x1b[91;40m\1        Red\1\x1b[97;40m\1:");
  EXPECT_EQ(EditorPrompt("cut \x1b[9", '\1'), "cut \1\x1b[9\1");
}

TEST(ConsoleTest, ControlCharactersAreShownOnlyWhereAskedFor) {
  std::istringstream in;
  std::ostringstream out;
  Console plain(in, out);
  EXPECT_EQ(plain.Shown("a\x1b[2Jb"), "a\x1b[2Jb");
  EXPECT_EQ(plain.controls(), ControlBytes::Written);
  Console::Options options;
  options.controls = ControlBytes::Shown;
  Console terminal(in, out, options);
  EXPECT_EQ(terminal.Shown("a\x1b[2Jb"), "a^[[2Jb");
  EXPECT_EQ(terminal.ShownInErrors("a\x1b[2Jb"), "a\x1b[2Jb");
  EXPECT_EQ(terminal.controls(), ControlBytes::Shown);
}

TEST(ConsoleTest, TheTwoNonAsciiTextsUseTheConsolesEncoding) {
#ifdef _WIN32
  EXPECT_STREQ(platform::kFullWidthExclamation, "\xA3\xA1");  // GBK, code page 936
  EXPECT_STREQ(platform::kWhiteStar, "\xA1\xEE");
#else
  EXPECT_STREQ(platform::kFullWidthExclamation, "\xEF\xBC\x81");  // UTF-8
  EXPECT_STREQ(platform::kWhiteStar, "\xE2\x98\x86");
#endif
}

}  // namespace

// The message catalog: the language that the locale variables choose, the
// placeholders of a message, and what speaking a language changes.
#include "core/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "core/student.h"
#include "dialogue.h"

namespace {

// The name also becomes the end of the test's own name through the generator passed to
// INSTANTIATE_TEST_SUITE_P, so it must be unique and hold only letters, digits and underscores.
struct Choice {
  const char* name;
  LocaleVariables variables;
  Language expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Choice;
// a failure then shows the case's name.
void PrintTo(const Choice& c, std::ostream* os) {
  *os << c.name;
}

class LanguageChoice : public ::testing::TestWithParam<Choice> {};

// The locale is the first that is not empty of LC_ALL, LC_MESSAGES, LANG and the system's own.
// LANGUAGE, a list split at colons, goes before it unless that locale is C or there is none:
// "fr:de_DE:zh" passes over two names and gives Chinese.
TEST_P(LanguageChoice, AsGnuProgramsChoose) {
  EXPECT_EQ(LanguageAsked(GetParam().variables), GetParam().expected);
}

constexpr Language kEnglish = Language::English;
constexpr Language kChinese = Language::Chinese;

// {LANGUAGE, LC_ALL, LC_MESSAGES, LANG, the system's own}
INSTANTIATE_TEST_SUITE_P(
    Environments, LanguageChoice,
    ::testing::Values(
        Choice{"Nothing", {}, kEnglish}, Choice{"C", {"", "", "", "C", ""}, kEnglish},
        Choice{"ChinaUtf8", {"", "", "", "zh_CN.UTF-8", ""}, kChinese},
        Choice{"SingaporeGbk", {"", "", "", "zh_SG.GBK", ""}, kChinese},
        Choice{"ChineseAlone", {"", "", "", "zh", ""}, kChinese},
        Choice{"ChineseWithAModifier", {"", "", "", "zh_CN.utf8@stroke", ""}, kChinese},
        Choice{"Taiwan", {"", "", "", "zh_TW.UTF-8", ""}, kEnglish},
        Choice{"French", {"", "", "", "fr_FR.UTF-8", ""}, kEnglish},
        Choice{"LcAllBeforeLang", {"", "en_US.UTF-8", "", "zh_CN.UTF-8", ""}, kEnglish},
        Choice{"LcAllBeforeLcMessages", {"", "zh_CN", "C", "", ""}, kChinese},
        Choice{"LcMessagesBeforeLang", {"", "", "zh_CN.UTF-8", "en_US.UTF-8", ""}, kChinese},
        Choice{"LanguageUnreadInTheCLocale", {"zh_CN", "", "", "", ""}, kEnglish},
        Choice{"LanguageUnreadInCUtf8", {"zh_CN", "", "", "C.UTF-8", ""}, kEnglish},
        Choice{"LanguageBeforeTheLocale", {"zh_CN", "", "", "en_US.UTF-8", ""}, kChinese},
        Choice{"LanguageSkipsNamesWithoutACatalog", {"fr:de_DE:zh", "", "", "fr_FR", ""}, kChinese},
        Choice{"LanguageFirstNameWins", {"en:zh_CN", "", "", "zh_CN.UTF-8", ""}, kEnglish},
        Choice{
            "LanguageWithoutACatalogGivesEnglish", {"fr:de", "", "", "zh_CN.UTF-8", ""}, kEnglish},
        Choice{"SystemWhenNoVariableIsSet", {"", "", "", "", "zh_CN"}, kChinese},
        Choice{"VariableBeforeTheSystem", {"", "", "", "en_US.UTF-8", "zh_CN"}, kEnglish},
        Choice{"LanguageOverTheSystem", {"zh", "", "", "", "en_US"}, kChinese}),
    [](const ::testing::TestParamInfo<Choice>& info) { return info.param.name; });

TEST(FormatTest, PutsEachArgumentWhereTheMessageSays) {
  EXPECT_EQ(Format("There are %1 students with \"%2\".", 3, "li"),
            "There are 3 students with \"li\".");
  // The numbers, not the order in the text, pick the arguments, so a translation may turn its
  // words around: %2 stands first here and takes the 3.
  EXPECT_EQ(Format("%2 名与“%1”", std::string("li"), std::size_t{3}), "3 名与“li”");
  EXPECT_EQ(Format("%1%1", "a"), "aa");
  // Any other % is itself; an argument's own %1 is not read again.
  EXPECT_EQ(Format("100% of %1, %0 and %", "%1"), "100% of %1, %0 and %");
  // A placeholder beyond the last argument becomes nothing, while the text around it stays.
  EXPECT_EQ(Format("%1 and %2", "a"), "a and ");
}

// An encoding that marks the texts it was given, to tell where they went.
std::optional<std::string> Marked(std::string_view utf8) {
  // The brackets show that a text went through the encoding, and how often: twice would give
  // "[[男]]".
  return "[" + std::string(utf8) + "]";
}
std::optional<std::string> CannotShow(std::string_view) {
  return std::nullopt;
}

TEST(SpeakTest, TranslatesIntoTheTerminalsEncoding) {
  EXPECT_EQ(Speak(Language::Chinese, Marked), Language::Chinese);
  EXPECT_STREQ(Translated("Male"), "[男]");
  EXPECT_STREQ(GenderWord('M'), "[男]");  // looked up when the language was chosen
  EXPECT_STREQ(FullWidthExclamation(), "[！]");
  // A text that the catalog lacks comes back as it was given, without the marks.
  EXPECT_STREQ(Translated("no such message"), "no such message");
  // The language outlives the call that sets it, so going back to English also keeps Chinese out
  // of the tests that run later in this process.
  EXPECT_EQ(Speak(Language::English, Marked), Language::English);
  EXPECT_STREQ(Translated("Male"), "Male");
  // The word kept from the Chinese lookup must be replaced when the language changes again.
  EXPECT_STREQ(GenderWord('M'), "Male");
}

TEST(SpeakTest, EnglishWhereTheTerminalCannotShowIt) {
  // Speak returns the language it settled on, which need not be the one asked for.
  EXPECT_EQ(Speak(Language::Chinese, CannotShow), Language::English);
  EXPECT_EQ(SpokenLanguage(), Language::English);
  EXPECT_STREQ(Translated("Male"), "Male");
  EXPECT_STREQ(GenderWord('F'), "Female");
}

TEST(ErrorTextTest, TheSystemsWordsInEnglishOursInChinese) {
  const std::error_code missing = std::make_error_code(std::errc::no_such_file_or_directory);
  const std::error_code pipe = std::make_error_code(std::errc::broken_pipe);
  EXPECT_EQ(ErrorText(missing), missing.message());
  // Chinese is spoken from here on, so the check of the English text has to stand above this line.
  SpeakingChinese chinese;
  EXPECT_EQ(ErrorText(missing), "没有那个文件或目录");
  EXPECT_EQ(ErrorText(pipe), pipe.message());  // one that opening a file does not meet
}

}  // namespace

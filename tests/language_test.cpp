// The language of the real program, as its environment chooses it: each
// run starts with an environment of nothing but the variables given, where
// no Chinese locale is installed. Any locale that is not Chinese gives
// today's bytes; a Chinese one gives Chinese, in the locale's codeset, or
// English where that cannot hold it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "process.h"

namespace fs = std::filesystem;

namespace {

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FreshTestFolder("language");
    fs::copy_file(STUKEL_EXAMPLE, folder_ / "stu.txt");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // What the program writes on both its outputs, run with the environment
  // variables given (NAME=value, split by blanks), the arguments and the
  // input, whatever its exit status.
  std::string Run(const std::string& variables, const std::string& arguments = "",
                  const std::string& input = "") {
    std::ofstream(folder_ / "in.txt", std::ios::binary) << input;
    const std::string command = "cd '" + folder_.string() + "' && env -i PATH=/usr/bin:/bin " +
                                variables + " timeout 20 '" STUKEL_BINARY "' " + arguments +
                                " < in.txt > said.txt 2>&1";
    std::system(command.c_str());
    return Slurp((folder_ / "said.txt").string());
  }

  // text from UTF-8 into GBK, as iconv(1) converts it.
  std::string InGbk(const std::string& text) {
    std::ofstream(folder_ / "utf8.txt", std::ios::binary) << text;
    const std::string command = "iconv -f UTF-8 -t GBK '" + (folder_ / "utf8.txt").string() +
                                "' > '" + (folder_ / "gbk.txt").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return Slurp((folder_ / "gbk.txt").string());
  }

  fs::path folder_;
};

// A session that lists, counts, searches and saves, and the help.
const std::string kSession = "2\n\n14\n\n3\nalice\n000\n\n16\nout.txt\n\n18\n";

TEST_F(LanguageTest, EveryLocaleButChineseGivesTodaysBytes) {
  const std::string session = Run("", "", kSession);
  const std::string help = Run("", "--help");
  ASSERT_NE(session.find("\n\tPlease choose:"), std::string::npos);
  ASSERT_EQ(help.rfind("Usage: stukel", 0), 0u);
  for (const char* variables :
       {"LANG=C", "LANG=en_US.UTF-8", "LANG=fr_FR.UTF-8", "LC_ALL=de_DE.UTF-8 LANG=zh_CN.UTF-8",
        "LANG=zh_TW.UTF-8", "LANGUAGE=zh_CN", "LANGUAGE=zh_CN LANG=C.UTF-8",
        "LANGUAGE=fr:en LANG=zh_CN.UTF-8", "LANG=zh_CN.ISO-8859-1"}) {
    EXPECT_EQ(Run(variables, "", kSession), session) << variables;
    EXPECT_EQ(Run(variables, "--help"), help) << variables;
  }
}

TEST_F(LanguageTest, AChineseLocaleGivesChineseWithoutTheLocaleInstalled) {
  const std::string chinese = Run("LANG=zh_CN.UTF-8", "", "18\n");
  EXPECT_NE(chinese.find("\n\t请选择："), std::string::npos) << chinese;
  EXPECT_NE(chinese.find("\n\t谢谢使用！~~再见~~\n"), std::string::npos);
  for (const char* variables :
       {"LC_ALL=zh_SG.utf8", "LANG=C LC_MESSAGES=zh", "LANGUAGE=de:zh_CN LANG=en_US.UTF-8"}) {
    EXPECT_EQ(Run(variables, "", "18\n"), chinese) << variables;
  }
  EXPECT_EQ(Run("LANG=zh_CN.UTF-8", "--help").rfind("用法：stukel [选项]... [名单]\n", 0), 0u);
  EXPECT_EQ(Run("LANG=zh_CN.UTF-8", "--colour"),
            "stukel: 未知的选项“--colour”\n请尝试执行“stukel --help”。\n");
}

// A GBK terminal gets the same texts in GBK, laid out alike: the menu box,
// the listing's gender words.
TEST_F(LanguageTest, InTheLocalesCodeset) {
  std::ofstream(folder_ / "ascii.txt") << "header\n"
                                          "S1 Alice F 13800138001 wx_alice D1-101 92.5\n"
                                          "S2 Bob M 13800138002 wx_bob D2-202 85\n";
  const std::string session = "2\n\n18\n";
  EXPECT_EQ(Run("LANG=zh_CN.GBK", "ascii.txt", session),
            InGbk(Run("LANG=zh_CN.UTF-8", "ascii.txt", session)));
  EXPECT_EQ(Run("LANG=zh_CN.GB18030", "--help"), InGbk(Run("LANG=zh_CN.UTF-8", "--help")));
}

}  // namespace

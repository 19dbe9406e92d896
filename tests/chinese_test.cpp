// Whole dialogues in Chinese, as a Chinese locale chooses it: the menu box,
// the listing with its header and gender words, search, add and modify with
// 男 and 女, statistics, save, a refusal and the end of input; the box and
// the header laid out by display width; and files written as in English.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/menu.h"
#include "commands/listing.h"
#include "core/messages.h"
#include "core/roster.h"
#include "core/student.h"
#include "core/text.h"
#include "dialogue.h"

namespace {

// Ends on the prompt with no line end, since an answer read from a stream is not echoed: whatever
// the program writes next follows straight on, as 输入无效 does in the RefusesChoices case. Entries 10
// to 18 drop the blank after the dot, so that they take the same columns as 1 to 9.
const std::string kMenuZh =
    "\n"
    "\t========================I LOVE C++========================\n"
    "\n"
    "\t**********************Students Kel************************\n"
    "\t$                                                        $\n"
    "\t$    1. 载入数据             2. 显示全部学生             $\n"
    "\t$                                                        $\n"
    "\t$    3. 查找学生             4. 添加学生                 $\n"
    "\t$                                                        $\n"
    "\t$    5. 修改学生             6. 删除学生                 $\n"
    "\t$                                                        $\n"
    "\t$    7. 按学号排序           8. 按姓名排序               $\n"
    "\t$                                                        $\n"
    "\t$    9. 按性别排序           10.按电话排序               $\n"
    "\t$                                                        $\n"
    "\t$    11.按微信排序           12.按宿舍排序               $\n"
    "\t$                                                        $\n"
    "\t$    13.按成绩排序           14.统计数据                 $\n"
    "\t$                                                        $\n"
    "\t$    15.清空数据             16.保存到文件               $\n"
    "\t$                                                        $\n"
    "\t$    17.显示选定列           18.退出                     $\n"
    "\t$                                                        $\n"
    "\t*********************妥善保管你的名单*********************\n"
    "\n\t请选择：";
const std::string kPauseZh = "\n\t按任意键返回菜单。\n\n";
const std::string kNoticeZh = "\n\t提示：输入 000 返回菜单。\n";
// With tabs stopping every 8 columns the names begin at 0, 10, 24, 34, 45, 56 and 67. For example,
// 性别 ends at 28, the tab leads to 32 and two blanks to 34.
const std::string kTitleZh = "学号      姓名          性别\t  电话\t     微信\t宿舍       成绩\n";
const std::string kExitZh = Bear("☆") + "\n\t谢谢使用！~~再见~~\n\n";

// The two differ in gender and score, so a search for 女 finds one of them, and the statistics have
// one student of each gender, a single highest and a single lowest score.
const Student kLi("S001", "李明", 'M', "13800138001", "wx_li", "D1-101", 92.5);
const Student kAlice("S002", "Alice", 'F', "13800138002", "wx_alice", "D1-102", 85);
const std::vector<Student> kTwo = {kLi, kAlice};
// Padding counts display columns, not bytes or characters: 李明 takes four columns and gets ten
// blanks, Alice takes five and gets nine, and both genders begin at column 24.
const std::string kLiRow = "S001      李明          男      13800138001  wx_li\tD1-101     92.5\n";
const std::string kAliceRow =
    "S002      Alice         女      13800138002  wx_alice\tD1-102     85\n";

const std::string kSearchPrompt = kNoticeZh + "\n\t请输入要查找的学生信息：";
const std::string kModifyPrompt =
    kNoticeZh + "\n\t要修改学生，需要先找到他们。\n\t请输入要修改的学生信息：";
// Adjacent literals join into one, so the break inside the gender prompt adds nothing to the text.
const std::string kFieldPrompts =  // Modify's, after the number
    "\n\t请输入姓名：\n\t请输入性别（M/F 或 "
    "男/女）：\n\t请输入电话：\n\t请输入微信：\n\t请输入宿舍："
    "\n\t请输入成绩：";

using Case = DialogueCase;

class ChineseSession : public ::testing::TestWithParam<Case> {};

// The language object must be alive while the menu runs. The whole output is compared, so one
// blank line more or less fails the case.
TEST_P(ChineseSession, WritesExactly) {
  const Case& c = GetParam();
  ScratchFolder folder;
  SpeakingChinese chinese;
  Outcome outcome = RunMenu(c.roster, c.input);
  EXPECT_EQ(outcome.output, c.expected);
  EXPECT_EQ(outcome.status, 0);
}

// Each input holds every answer of its dialogue, blank lines included: the one before 18 answers
// the pause. In ModifiesWithAChineseGender, alice finds Alice whatever the letter case, the next
// blank line picks all the students found, two more keep the number and the name, 男 changes the
// gender, four keep the other fields, and 000 leaves. In Statistics the average is (92.5 + 85) / 2
// = 88.75. The names become parts of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, ChineseSession,
    ::testing::Values(
        Case{"Exit", kTwo, "18\n", kMenuZh + kExitZh}, Case{"EndOfInput", kTwo, "", kMenuZh + "\n"},
        Case{"RefusesChoices",
             {},
             "19\n\nabc\n18\n",
             kMenuZh + "\n\t\t无效的选项！\n" + kPauseZh + kMenuZh + "输入无效，请重新选择：" +
                 kExitZh},
        Case{"ListsWithChineseGenders", kTwo, "2\n\n18\n",
             kMenuZh + kTitleZh + kLiRow + kAliceRow + kPauseZh + kMenuZh + kExitZh},
        Case{"SearchesByAChineseGender", kTwo, "3\n女\n男生\n000\n\n18\n",
             kMenuZh + kSearchPrompt + "\n" + kTitleZh + kAliceRow +
                 "\n\t共找到 1 名与“女”相符的学生。\n" + kSearchPrompt + "\n" + kTitleZh +
                 "\n\t没有与“男生”相符的学生。\n" + kSearchPrompt + kPauseZh + kMenuZh + kExitZh},
        // A gender that is neither is refused and echoed; 女生 begins with 女.
        Case{"AddsWithAChineseGender", kTwo,
             "4\nS003\n王芳\nx\n女生\n13800138003\nwx_wf\nD3-303\n88\n000\n\n18\n",
             kMenuZh + kNoticeZh +
                 "\n\t请输入学号：\n\t请输入姓名：\n\t请输入性别（M/F 或 男/女）：x\n" +
                 "\n\t输入无效，请输入 M 或 "
                 "F（男或女）：\n\t请输入电话：\n\t请输入微信：\n\t请输入宿舍：" +
                 "\n\t请输入成绩：\n\t已添加一名学生。\n" +
                 "S003      王芳          女      13800138003  wx_wf\tD3-303     88\n\n" +
                 kNoticeZh + "\n\t请输入学号：" + kPauseZh + kMenuZh + kExitZh},
        Case{"ModifiesWithAChineseGender", kTwo, "5\nalice\n\n\n\n男\n\n\n\n\n000\n\n18\n",
             kMenuZh + kModifyPrompt + "\n" + kTitleZh + kAliceRow +
                 "\n\t共找到 1 名与“alice”相符的学生。\n" + "\n\t按回车键修改全部，或输入学号：" +
                 "\n\t将修改以上全部学生。请输入要修改的信息，不修改的项直接按回车键。\n" +
                 "\n\t请输入新学号：" + kFieldPrompts +
                 "S002      Alice         男      13800138002  wx_alice\tD1-102     85\n" +
                 "\n\t共修改了 1 名学生。\n" + kModifyPrompt + kPauseZh + kMenuZh + kExitZh},
        Case{"Statistics", kTwo, "14\n\n18\n",
             kMenuZh +
                 "\n\t学生统计数据如下：\n\n\t学生人数：2\n\t    男生：1\n\t    女生：1"
                 "\n\t最高成绩：92.5\n\t最低成绩：85\n\t平均成绩：88.75" +
                 "\n\n\t最高成绩的学生如下：\n\n" + kTitleZh + kLiRow +
                 "\n\n\t最低成绩的学生如下：\n\n" + kTitleZh + kAliceRow + kPauseZh + kMenuZh +
                 kExitZh},
        Case{"Saves", kTwo, "16\nout.txt\n\n18\n",
             kMenuZh + kNoticeZh + "\n\t按回车键保存到 stu_out.txt，或输入文件名：" +
                 "\n\t文件 out.txt 打开成功。\n\n\t已将 2 名学生保存到文件：out.txt。\n" +
                 kPauseZh + kMenuZh + kExitZh}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The columns that line takes up to each of its words: where each begins,
// tabs stopping every 8 columns.
std::vector<std::size_t> WordColumns(std::string_view line) {
  std::vector<std::size_t> columns;
  std::size_t column = 0;
  bool inWord = false;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\t' || line[i] == ' ' || line[i] == '\n') {
      // A tab goes to the next multiple of 8 even from a stop: 28 gives 32, and 32 gives 40. A
      // line end adds nothing and does not reset the column, so the text should be a single line.
      column = line[i] == '\t' ? column / 8 * 8 + 8 : column + (line[i] == ' ');
      inWord = false;
      ++i;
      continue;
    }
    if (!inWord) columns.push_back(column);
    inWord = true;
    // The word is taken whole, so its width is measured over complete characters, never over part
    // of a multi-byte one.
    std::size_t end = line.find_first_of(" \t\n", i);
    if (end == std::string_view::npos) end = line.size();
    column += DisplayWidth(line.substr(i, end - i));
    i = end;
  }
  return columns;
}

// The header's names and a row's fields begin in the columns where they
// begin in English, whose header stands over its columns.
TEST(ChineseLayoutTest, TheHeaderAndTheRowsKeepTheirColumns) {
  const Student wang("S003", "王芳", 'F', "13800138003", "wx_wf", "D3-303", 88);
  // The title and the row are measured before the language object exists, and so are the English
  // ones.
  const std::vector<std::size_t> title = WordColumns(kTitle);
  const std::vector<std::size_t> row = WordColumns(Row(wang));
  // Seven columns on each side rule out a comparison of empty lists, and show that no field was
  // split by a blank.
  ASSERT_EQ(title.size(), 7u);
  ASSERT_EQ(row.size(), 7u);
  SpeakingChinese chinese;
  const std::string titleZh = RunCommand([](Session& s) { ShowTitle(s); }, {}, "").output;
  // Title is compared with title and row with row, because the two differ by design: 电话 begins at
  // column 34, the phone number at 32.
  EXPECT_EQ(WordColumns(titleZh), title) << titleZh;
  EXPECT_EQ(WordColumns(Row(wang)), row) << Row(wang);
}

TEST(ChineseLayoutTest, EveryLineOfTheMenuBoxIsAsWideAsTheBanners) {
  SpeakingChinese chinese;
  const std::string box = RunCommand([](Session& s) { showMenu(s); }, {}, "").output;
  std::size_t lines = 0;
  // Each line of the box begins with its only tab, so the tabs find the lines and the empty lines
  // between the banners are passed over.
  for (std::size_t start = box.find('\t'); start != std::string::npos;
       start = box.find('\t', start + 1)) {
    const std::string_view line(box.data() + start + 1, box.find('\n', start) - start - 1);
    // The closing banner, for instance, has 21 stars, eight characters of two columns each and 21
    // stars: 21 + 16 + 21 = 58.
    EXPECT_EQ(DisplayWidth(line), 58u) << line;
    ++lines;
  }
  // Two banners, a blank framed line, nine rows of entries each with a blank one after it, and the
  // closing banner: 2 + 1 + 18 + 1. The count also fails if the loop found no lines.
  EXPECT_EQ(lines, 22u);
}

// A file saved in Chinese holds what one saved in English does: the roster
// file and the CSV file do not change with the language.
TEST(ChineseFilesTest, SavedAsInEnglish) {
  const std::string input = "16\nout.txt\n\n16\nout.csv\n\n18\n";
  ScratchFolder folder;
  RunMenu(kTwo, input);
  // Both runs save under the same names in one folder, so the English contents must be read before
  // the second run.
  const std::string roster = ReadFile("out.txt"), csv = ReadFile("out.csv");
  SpeakingChinese chinese;
  RunMenu(kTwo, input);
  EXPECT_EQ(ReadFile("out.txt"), roster);
  EXPECT_EQ(ReadFile("out.csv"), csv);
}

}  // namespace

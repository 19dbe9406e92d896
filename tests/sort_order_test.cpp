// The order of the real program's text sorts as its environment chooses
// it: each run starts with an environment of nothing but the variables
// given, where no Chinese locale is installed. A Chinese locale sorts by
// pinyin, as ICU's own collator orders the names, in UTF-8 and in GBK;
// every other locale sorts by bytes, with today's output byte for byte.
#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "chinese_class.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

class SortOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FreshTestFolder("sort-order");
    std::ofstream roster(folder_ / "stu.txt", std::ios::binary);
    roster << "header\n";
    for (std::size_t i = 0; i < kChineseClass.size(); ++i) {
      roster << Number(i) << ' ' << kChineseClass[i] << " M 1 w d 1\n";
    }
    roster.close();
    const std::string command =
        "cd '" + folder_.string() + "' && iconv -f UTF-8 -t GBK stu.txt > gbk.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string Number(std::size_t i) { return "N" + std::to_string(10 + i); }

  // What the program writes, run with the environment variables given on
  // the roster file and input given.
  std::string Run(const std::string& variables, const std::string& roster,
                  const std::string& input) {
    std::ofstream(folder_ / "in.txt", std::ios::binary) << input;
    const std::string command = "cd '" + folder_.string() + "' && env -i PATH=/usr/bin:/bin " +
                                variables + " timeout 20 '" STUKEL_BINARY "' " + roster +
                                " < in.txt > said.txt 2>&1";
    std::system(command.c_str());
    return Slurp((folder_ / "said.txt").string());
  }

  // The students' numbers in the order in which a sort's listing shows them.
  static std::vector<std::string> Listed(const std::string& output) {
    static const std::regex kNumber("N[0-9][0-9]");
    std::vector<std::string> numbers;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), kNumber);
         it != std::sregex_iterator(); ++it) {
      numbers.push_back(it->str());
    }
    return numbers;
  }

  // The numbers of the class sorted by its names with before.
  template <typename Before>
  static std::vector<std::string> SortedBy(Before before) {
    std::vector<std::size_t> order(kChineseClass.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return before(kChineseClass[a], kChineseClass[b]);
    });
    std::vector<std::string> numbers;
    for (std::size_t i : order) numbers.push_back(Number(i));
    return numbers;
  }

  fs::path folder_;
};

const std::string kAscending = "8\n\n\n18\n";
const std::string kDescending = "8\nd\n\n18\n";

std::vector<std::string> Reversed(std::vector<std::string> numbers) {
  std::reverse(numbers.begin(), numbers.end());
  return numbers;
}

TEST_F(SortOrderTest, AChineseLocaleSortsByPinyinAsIcuDoesInUtf8AndGbk) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open("zh", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  const std::vector<std::string> pinyin = SortedBy([&](const std::string& a, const std::string& b) {
    UErrorCode error = U_ZERO_ERROR;
    return ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                            static_cast<int32_t>(b.size()), &error) == UCOL_LESS;
  });
  ucol_close(collator);
  for (const char* variables :
       {"LANG=zh_CN.UTF-8", "LC_ALL=zh_SG.UTF-8 LANG=C", "LC_COLLATE=zh LANG=en_US.UTF-8"}) {
    EXPECT_EQ(Listed(Run(variables, "stu.txt", kAscending)), pinyin) << variables;
    EXPECT_EQ(Listed(Run(variables, "stu.txt", kDescending)), Reversed(pinyin)) << variables;
  }
  EXPECT_EQ(Listed(Run("LANG=zh_CN.GBK", "gbk.txt", kAscending)), pinyin);
  EXPECT_EQ(Listed(Run("LANG=zh_CN.GBK", "gbk.txt", kDescending)), Reversed(pinyin));
}

TEST_F(SortOrderTest, EveryOtherLocaleSortsByBytesAsToday) {
  const std::vector<std::string> bytes = SortedBy(std::less<std::string>());
  const std::string ascending = Run("", "stu.txt", kAscending);
  const std::string descending = Run("", "stu.txt", kDescending);
  EXPECT_EQ(Listed(ascending), bytes);
  EXPECT_EQ(Listed(descending), Reversed(bytes));
  for (const char* variables : {"LANG=C", "LC_ALL=C LANG=zh_CN.UTF-8", "LANG=en_US.UTF-8",
                                "LANG=zh_TW.UTF-8", "LC_COLLATE=en_US.UTF-8 LANGUAGE=zh_CN"}) {
    EXPECT_EQ(Run(variables, "stu.txt", kAscending), ascending) << variables;
    EXPECT_EQ(Run(variables, "stu.txt", kDescending), descending) << variables;
  }
  // Chinese messages, the bytes' order.
  EXPECT_EQ(Listed(Run("LC_COLLATE=C LANG=zh_CN.UTF-8", "stu.txt", kAscending)), bytes);
}

}  // namespace

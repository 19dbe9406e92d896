// Roster files that are huge or broken, made at test time: the optimised
// program loads each at start-up, then lists, sorts, shows statistics and
// selected columns, and saves. Everything completes in time, the reader
// warns where it stopped, and the saved file reads back as what was loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "formats/roster_format.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

std::string Example() {
  return Slurp(STUKEL_EXAMPLE);
}

std::string RandomAfterARoster() {
  std::string bytes = Example();
  std::mt19937_64 random(20240611);
  std::size_t start = bytes.size();
  bytes.resize(start + 100 * kMegabyte);
  for (std::size_t i = start; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = random();
    std::memcpy(&bytes[i], &word, 8);
  }
  return bytes;
}

std::string OneHugeLine() {
  return "header\n" + std::string(50 * kMegabyte, 'x');
}

std::string NulBytes() {
  return std::string(16 * kMegabyte, '\0');
}

std::string MegabyteFields() {
  std::string bytes;
  AppendRosterHeader(bytes);
  for (char c : {'c', 'a', 'b'}) {
    std::string field(kMegabyte, c);
    AppendRosterRecord(
        bytes, Student(field + "1", field + "2", 'F', field + "3", field + "4", field + "5", c));
  }
  return bytes;
}

std::string ExtremeScores() {
  return "header\n"
         "S1 Huge M 1 w1 d1 1e308\n"
         "S2 Largest F 2 w2 d2 1.7976931348623157e308\n"
         "S3 Tiny M 3 w3 d3 1e-320\n"
         "S4 Zero F 4 w4 d4 0\n"
         "S5 TooHuge M 5 w5 d5 1e309\n"
         "S6 After F 6 w6 d6 60\n";
}

struct BadFile {
  const char* name;
  std::string (*make)();
  const char* warning;  // what the start-up load warns, "" for no warning
  bool students;        // whether the file holds students to work on
};

void PrintTo(const BadFile& file, std::ostream* os) {
  *os << file.name;
}

class BadRosterFile : public ::testing::TestWithParam<BadFile> {};

// The records as the writer writes them, in order: the program sorts the
// roster before it saves it.
std::vector<std::string> Records(const Roster& roster) {
  std::vector<std::string> records;
  for (const StudentView& stu : roster) {
    records.emplace_back();
    AppendRosterRecord(records.back(), stu);
  }
  std::sort(records.begin(), records.end());
  return records;
}

TEST_P(BadRosterFile, EveryCommandCompletes) {
  const BadFile& file = GetParam();
  const fs::path base =
      fs::temp_directory_path() / ("stukel-bad-" + std::to_string(::getpid()) + file.name);
  fs::remove_all(base);
  fs::create_directories(base / "work");
  const std::string bytes = file.make();
  std::ofstream(base / "work" / "stu.txt", std::ios::binary) << bytes;
  // List, sort up by number and down by score, statistics, all columns,
  // save, exit. An empty roster asks for a file at each command instead.
  std::ofstream(base / "in", std::ios::binary)
      << (file.students ? "2\n\n7\n\n\n13\nx\n\n14\n\n17\n\n\n\n\n\n\n\n\n16\nout.txt\n\n18\n"
                        : "2\n000\n\n14\n000\n\n16\n\n18\n");

  pid_t child = Spawn(STUKEL_BINARY, (base / "work").string(), (base / "in").string(),
                      (base / "out").string());
  EXPECT_EQ(WaitFor(child, std::chrono::minutes(5)), 0);
  const std::string output = Slurp((base / "out").string());
  EXPECT_NE(output.find("Thank you! ~~Bye~~"), std::string::npos);
  if (*file.warning == '\0') {
    EXPECT_EQ(output.find("Warning"), std::string::npos);
  } else {
    EXPECT_NE(output.find(std::string("Warning: stu.txt: ") + file.warning), std::string::npos);
  }
  EXPECT_EQ(output.find("AvgScore: inf"), std::string::npos);
  if (file.students) {
    const Roster loaded = ReadRoster(bytes);
    EXPECT_NE(output.find("There are " + std::to_string(loaded.size()) +
                          " students saved to file: out.txt."),
              std::string::npos);
    EXPECT_TRUE(Records(ReadRoster(Slurp((base / "work" / "out.txt").string()))) ==
                Records(loaded));
  } else {
    EXPECT_NE(output.find("There is no data"), std::string::npos);
  }
  fs::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(
    , BadRosterFile,
    ::testing::Values(
        BadFile{"RandomBytesAfterARoster", RandomAfterARoster, "line 14: the score \"", true},
        BadFile{"OneFiftyMegabyteLine", OneHugeLine,
                "line 2: the file ends inside a record;\n  that record was not read", false},
        BadFile{"NulBytes", NulBytes, "", false},
        BadFile{"MegabyteFields", MegabyteFields, "", true},
        BadFile{"ExtremeScores", ExtremeScores,
                "line 6: the score \"1e309\" is not a number;\n  the students before it were read",
                true}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return info.param.name; });

}  // namespace

// Whole dialogues: the first byte picks a small roster and the language
// (English or Chinese, where 男 and 女 answer too), the rest is typed into
// the menu loop until the end of input. Each dialogue runs in a scratch
// folder of its own (the working directory only while it runs) that starts
// every input with only the example stu.txt; a '/' typed is turned into '_',
// so every file name names a file of that folder and nothing outside it is
// read or written. Checks after each dialogue: the
// roster holds only complete students with scores that are numbers not below
// 0, no temporary file is left, and every file the program saved reads back
// without a warning (as CSV when its name ends in .csv).
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/session.h"
#include "commands/load_save.h"
#include "core/messages.h"
#include "core/roster.h"
#include "files/save_file.h"
#include "files/shared_files.h"
#include "formats/csv_format.h"
#include "formats/roster_format.h"
#include "terminal/console.h"

namespace fs = std::filesystem;

namespace {

// Longer inputs only make longer dialogues of the same kind.
constexpr std::size_t kMaxInput = 4096;
// A dialogue that writes this much has a loop that no longer reads.
constexpr std::size_t kMaxOutput = std::size_t{1} << 30;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "dialogue: %s\n", what);
  std::abort();
}

// Output that is counted and dropped.
class CountingSink : public std::streambuf {
 public:
  std::size_t written = 0;

 protected:
  int overflow(int c) override {
    Count(1);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    Count(static_cast<std::size_t>(n));
    return n;
  }

 private:
  void Count(std::size_t n) {
    written += n;
    Require(written < kMaxOutput, "endless output: a loop that does not read");
  }
};

const char kExample[] =
    " StuNo. \t   Name     \tGender \t     Phone\t  WeChat\t  Dormitory\tScore\n"
    "    S001\t       Alice\t F\t13800138001\twx_alice\t    D1-101\t92.5\n"
    "    S002\t         Bob\t M\t13800138002\t  wx_bob\t    D2-202\t85\n"
    "    S003\t      \xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E\t M\t13800138003\t  wx_wxm\t    "
    "D3-303\t78.5\n";

std::vector<std::vector<Student>> Rosters() {
  Student a("S001", "Alice", 'F', "13800138001", "wx_alice", "D1-101", 92.5);
  Student b("S002", "Bob", 'M', "13800138002", "wx_bob", "D2-202", 85);
  Student c("S003", "Carol", 'F', "m", "f", "90", 90);  // values that look like queries
  return {
      {}, {a}, {a, b, c}, {a, a, b, b}, {c, b, a, Student("S004", "Dan", 'M', "1", "2", "3", 0)}};
}

fs::path scratch;
fs::path home;  // where the fuzzer reads and writes its own files

void ResetScratch() {
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch)) {
    fs::remove_all(entry.path());
  }
  std::ofstream(scratch / "stu.txt", std::ios::binary) << kExample;
}

// Every file that a save wrote into, found by its descriptor: the saves'
// temporary files. A name typed by the user may look like one, so they are
// not told by their names.
std::set<fs::path> written;
long (*systemWrite)(int, const void*, std::size_t);

long RecordingWrite(int descriptor, const void* data, std::size_t size) {
  std::error_code error;
  fs::path file = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
  if (!error) written.insert(file);
  return systemWrite(descriptor, data, size);
}

// Durability is not under test here, and syncing every save would slow the
// search down.
int NoSync(int) {
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A folder in memory where there is one: saves and loads are many.
  std::error_code error;
  fs::path parent =
      fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (parent / "stukel-fuzz-dialogue-XXXXXX").string();
  Require(::mkdtemp(pattern.data()) != nullptr, "no scratch folder");
  scratch = pattern;
  home = fs::current_path();
  saveSystemCalls().sync = NoSync;
  systemWrite = saveSystemCalls().write;
  saveSystemCalls().write = RecordingWrite;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  static const std::vector<std::vector<Student>> rosters = Rosters();
  ResetScratch();
  written.clear();
  fs::current_path(scratch);
  const Language language =
      (data[0] / rosters.size()) % 2 == 0 ? Language::English : Language::Chinese;
  if (language != SpokenLanguage()) {
    Speak(language,
          [](std::string_view utf8) -> std::optional<std::string> { return std::string(utf8); });
  }
  std::string typed(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (char& c : typed) {
    if (c == '/') c = '_';
  }

  std::istringstream in(typed);
  CountingSink sink;
  std::ostream out(&sink);
  Console io(in, out);
  io.BindErrors(out);
  // A session of its own: no file of an earlier dialogue is known.
  Session session(io);
  session.roster = Roster(rosters[data[0] % rosters.size()]);
  Require(MenuLoop(session) == 0, "the menu loop ended with another status");

  for (const StudentView& stu : session.roster) {
    Require(!stu.getNo().empty() && !stu.getName().empty() && !stu.getPhone().empty() &&
                !stu.getWechat().empty() && !stu.getDormitory().empty(),
            "a student has an empty field");
    Require(std::isfinite(stu.getScore()) && stu.getScore() >= 0, "a score is out of range");
    Require(stu.getGender() == 'M' || stu.getGender() == 'F', "a gender is not M or F");
  }
  for (const fs::path& file : written) {
    Require(!fs::exists(file), "a temporary file was left");
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> warnings;
    if (IsCsvName(entry.path().filename().string())) {
      const char* missing = nullptr;
      ReadCsv(bytes, &warnings, &missing);
      Require(missing == nullptr, "a saved CSV file lacks a column");
    } else {
      ReadRoster(bytes, &warnings);
    }
    Require(warnings.empty(), "a saved file reads back with a warning");
  }
  fs::current_path(home);
  return 0;
}

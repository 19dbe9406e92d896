// Saving survives a kill: the optimised program loads a roster of a million
// students and saves it over another roster file of that size, and is killed
// with SIGKILL at moments spread over the whole save. After every kill the
// file is byte for byte the old roster or the new one, and nothing else lies
// beside it but the program's own temporary files. A save left alone then
// reads back as the students that were saved. Ctrl-C at the same moments
// stops the save cleanly: no temporary file stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "dialogue.h"
#include "formats/roster_format.h"
#include "process.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStudents = 1'000'000;
constexpr auto kLimit = std::chrono::seconds(120);

// A roster whose scores all have six significant digits or fewer, so that
// loading it and saving it again writes the very same bytes.
std::string Text(const char* prefix, long long number) {
  std::string text(prefix);
  text += std::to_string(number);
  return text;
}

std::vector<Student> MakeRoster(int salt) {
  std::vector<Student> roster;
  roster.reserve(kStudents);
  for (int i = 0; i < kStudents; ++i) {
    roster.emplace_back(Text("S", i), Text("Name", i * salt % 99991), i % 3 ? 'M' : 'F',
                        Text("138", i), Text("wx_", i), Text("D-", i), (i * salt % 2001) / 20.0);
  }
  return roster;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The kills: while the temporary file is being written, at 20 sizes up to
// the whole roster; once it is whole, while it is synced and renamed; and
// just after the rename, while the program goes on.
struct Kill {
  double written;  // share of the new roster written, or -1: once renamed
  int delayMs;     // then waits this long
};

class KillDuringSave : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("stukel-kill-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(work());
    newRoster_ = MakeRoster(7);
    oldBytes_ = RosterFileBytes(MakeRoster(3));
    newBytes_ = RosterFileBytes(newRoster_);
    ASSERT_NE(oldBytes_, newBytes_);
    Write(work() / "new.txt", newBytes_);
    Write(base_ / "old.txt", oldBytes_);
    Write(base_ / "in", "1\nnew.txt\n\n16\nroster.txt\n\n18\n");
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path work() const { return base_ / "work"; }

  // Puts the old roster in place as a file of its own (a file with a second
  // name is written in place, not replaced), copied only when the last kill
  // left the new one.
  void PutOldRosterInPlace() {
    if (Slurp((work() / "roster.txt").string()) == oldBytes_) return;
    fs::copy_file(base_ / "old.txt", work() / "roster.txt", fs::copy_options::overwrite_existing);
  }

  pid_t Start() {
    return Spawn(STUKEL_BINARY, work().string(), (base_ / "in").string(), (base_ / "out").string());
  }

  // The size of the save's temporary file; nothing when there is none.
  std::optional<std::uintmax_t> Temporary() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(work())) {
      if (entry.path().filename().string().starts_with(".roster.txt.stukel-tmp-")) {
        std::error_code error;
        std::uintmax_t size = entry.file_size(error);
        return error ? 0 : size;
      }
    }
    return std::nullopt;
  }

  // Waits until the temporary file holds at least bytes, or until the save
  // has put it in place when bytes is nothing. False when the program ended
  // first or took too long.
  bool WaitForSave(pid_t child, std::optional<std::uintmax_t> bytes) {
    auto deadline = Clock::now() + kLimit;
    bool begun = false;
    for (;;) {
      std::optional<std::uintmax_t> size = Temporary();
      begun = begun || size;
      if (bytes ? size >= bytes : begun && !size) return true;
      if (::waitpid(child, nullptr, WNOHANG) == child || Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  // Puts the old roster in place, starts the program and waits for the
  // moment of the kill; false when the save never got there.
  bool StartAndWaitFor(const Kill& kill, pid_t& child) {
    PutOldRosterInPlace();
    child = Start();
    std::optional<std::uintmax_t> bytes;
    if (kill.written >= 0) bytes = static_cast<std::uintmax_t>(kill.written * newBytes_.size());
    if (!WaitForSave(child, bytes)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kill.delayMs));
    return true;
  }

  fs::path base_;
  std::vector<Student> newRoster_;
  std::string oldBytes_, newBytes_;
};

std::vector<Kill> Kills() {
  std::vector<Kill> kills;
  for (int i = 1; i <= 20; ++i) kills.push_back({i / 21.0, 0});
  for (int delay : {0, 3, 6, 9}) kills.push_back({1, delay});
  for (int delay : {0, 2, 4, 6}) kills.push_back({-1, delay});
  return kills;
}

TEST_F(KillDuringSave, LeavesTheOldRosterOrTheNewOneWhole) {
  int leftOld = 0, leftNew = 0;
  for (const Kill& kill : Kills()) {
    SCOPED_TRACE("kill at " + std::to_string(kill.written) + " after " +
                 std::to_string(kill.delayMs) + " ms");
    pid_t child;
    ASSERT_TRUE(StartAndWaitFor(kill, child));
    ::kill(child, SIGKILL);
    // The last kills may come after the program has ended on its own.
    std::optional<int> status = WaitFor(child, kLimit);
    ASSERT_TRUE(status == -SIGKILL || status == 0);

    std::string left = Slurp((work() / "roster.txt").string());
    ASSERT_TRUE(left == oldBytes_ || left == newBytes_)
        << "a roster of " << left.size() << " bytes was left";
    EXPECT_TRUE(kill.written >= 0 || left == newBytes_) << "the rename was undone";
    (left == oldBytes_ ? leftOld : leftNew)++;
    // Its name cannot be guessed: at most the killed save's one is left.
    const std::regex own("\\.roster\\.txt\\.stukel-tmp-[a-z2-7]{16}");
    int temporaries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(work())) {
      std::string name = entry.path().filename().string();
      if (name == "roster.txt" || name == "new.txt") continue;
      // The killed program's lock of the roster it loaded: the next start
      // takes it over.
      if (name == ".~lock.new.txt#") continue;
      EXPECT_TRUE(std::regex_match(name, own)) << name << " was left";
      EXPECT_LE(++temporaries, 1) << name << " was left";
      fs::remove(entry.path());
    }
  }
  std::printf("%d kills left the old roster, %d the new one\n", leftOld, leftNew);
  EXPECT_GE(leftOld, 20);

  // A save left alone, over the temporary file of a killed one.
  PutOldRosterInPlace();
  Write(work() / ".roster.txt.stukel-tmp-1-0", "half a roster");
  ASSERT_EQ(WaitFor(Start(), kLimit), 0);
  std::vector<std::string> warnings;
  EXPECT_TRUE(ReadRoster(Slurp((work() / "roster.txt").string()), &warnings).ToStudents() ==
              newRoster_);
  EXPECT_TRUE(warnings.empty());
}

// Ctrl-C at the same moments: the program stops the save and goes on, the
// target is the old roster or the new one whole, and no temporary file stays.
TEST_F(KillDuringSave, CtrlCLeavesTheOldRosterOrTheNewOneAndNoTemporaryFile) {
  int stopped = 0;
  const std::vector<Kill> kills = Kills();
  for (std::size_t i = 0; i < kills.size(); i += 2) {  // every other moment is enough
    const Kill& kill = kills[i];
    SCOPED_TRACE("Ctrl-C at " + std::to_string(kill.written) + " after " +
                 std::to_string(kill.delayMs) + " ms");
    pid_t child;
    ASSERT_TRUE(StartAndWaitFor(kill, child));
    ::kill(child, SIGINT);
    // After the save, Ctrl-C at the menu ends the program (nothing unsaved).
    std::optional<int> status = WaitFor(child, kLimit);
    ASSERT_TRUE(status == 0 || status == -SIGINT);
    const std::string said = Slurp((base_ / "out").string());
    if (said.find("\n\tFile roster.txt saved failed.\n\n\tInterrupted.\n") != std::string::npos) {
      ++stopped;
      EXPECT_EQ(Slurp((work() / "roster.txt").string()), oldBytes_);
    }
    std::string left = Slurp((work() / "roster.txt").string());
    ASSERT_TRUE(left == oldBytes_ || left == newBytes_)
        << "a roster of " << left.size() << " bytes was left";
    for (const fs::directory_entry& entry : fs::directory_iterator(work())) {
      std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "roster.txt" || name == "new.txt") << name << " was left";
    }
  }
  std::printf("Ctrl-C stopped %d saves\n", stopped);
  EXPECT_GE(stopped, 8);
}

}  // namespace

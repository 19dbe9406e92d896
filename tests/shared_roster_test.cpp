// Two real sessions on one roster, each on a terminal of its own: the
// second is told who has the roster, a save over the other's saved changes
// asks first, also when the two save at once, and every way out of the
// program takes its lock away; the lock of a killed session is taken over
// without a word, and that of a session that lives out of sight is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/lock_file.h"
#include "formats/roster_format.h"
#include "process.h"
#include "terminal_session.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSavePrompt = "or input a file name:";
constexpr std::string_view kChanged =
    "File stu.txt has been changed since it was loaded or saved here.\r\n";
constexpr std::string_view kQuestion =
    "Input y to overwrite those changes, or ENTER to choose another name:";
constexpr int kEndedBy = 128;  // a shell's status for a program that a signal ended

class SharedRosterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FreshTestFolder("shared");
    std::ofstream(folder_ / "stu.txt") << "h\nS001 Ann F 1 w d 90\n";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Adds a student of that number and name through the Add dialogue, back
  // at the menu after.
  static void Add(TerminalSession& session, const std::string& number, const std::string& name) {
    session.Answer(kChoose, "4\r");
    const std::pair<std::string_view, std::string> answers[] = {
        {"No.: ", number + "\r"}, {"Name: ", name + "\r"}, {"Gender(M/F): ", "M\r"},
        {"Phone: ", "1\r"},       {"WeChat: ", "w\r"},     {"Dormitory: ", "d\r"},
        {"Score: ", "50\r"},      {"No.: ", "000\r"}};
    for (const auto& [prompt, answer] : answers) session.Answer(prompt, answer);
    session.Answer(kPauseText, kEnter);
  }

  // The names of the students in the roster file name.
  std::vector<std::string> Names(const std::string& name) const {
    std::vector<std::string> names;
    for (const StudentView& stu : ReadRoster(Slurp((folder_ / name).string()))) {
      names.emplace_back(stu.getName());
    }
    return names;
  }

  fs::path lock() const { return folder_ / ".~lock.stu.txt#"; }

  // Starts a session on stu.txt and kills it at the menu; killed is the lock
  // it leaves behind.
  void KillASession(std::string& killed) const {
    TerminalSession session(STUKEL_BINARY, folder_);
    ASSERT_TRUE(session.WaitFor(kMenuShown));
    killed = Slurp(lock().string());
    session.Send(SIGKILL);
    EXPECT_EQ(session.Finish(), kEndedBy + SIGKILL);
  }

  // A session started on stu.txt takes over the lock left, a lock of
  // another program, without a word.
  void ExpectTakenOver(const std::string& left) const {
    TerminalSession session(STUKEL_BINARY, folder_);
    ASSERT_TRUE(session.WaitFor(kMenuShown));
    std::optional<LockEntry> now = ParseLockEntry(Slurp(lock().string()));
    ASSERT_TRUE(now.has_value());
    EXPECT_NE(now->program, ParseLockEntry(left)->program);
    session.Answer(kChoose, "18\r");
    EXPECT_EQ(session.Finish(), 0);
    EXPECT_EQ(session.output().find("in use"), std::string::npos);
  }

  fs::path folder_;
};

// The issue's three steps: A and B start on stu.txt, B adds Cat and saves,
// A adds Bob and saves. A is asked; each answer does what it says.
TEST_F(SharedRosterTest, TheSecondSaveAsksBeforeItOverwritesTheFirst) {
  struct Case {
    const char* answer;
    std::vector<std::string> kept;  // in stu.txt after
  } cases[] = {
      {"y\r", {"Ann", "Bob"}},
      {"\r", {"Ann", "Cat"}},  // and A saves to mine.txt instead
      {"000\r", {"Ann", "Cat"}},
  };
  for (const Case& c : cases) {
    SetUp();
    TerminalSession a(STUKEL_BINARY, folder_);
    ASSERT_TRUE(a.WaitFor(kMenuShown));
    TerminalSession b(STUKEL_BINARY, folder_);
    EXPECT_TRUE(b.WaitFor("Warning: stu.txt is in use by "));
    EXPECT_TRUE(b.WaitFor(" (Students Kel)\r\n  on "));
    Add(b, "S003", "Cat");
    b.Answer(kChoose, "16\r");
    b.Answer(kSavePrompt, "stu.txt\r");
    EXPECT_TRUE(b.WaitFor("There are 2 students saved to file: stu.txt."));
    b.Answer(kPauseText, kEnter);

    Add(a, "S002", "Bob");
    a.Answer(kChoose, "16\r");
    a.Answer(kSavePrompt, "stu.txt\r");
    EXPECT_TRUE(a.WaitFor(kChanged));
    a.Answer(kQuestion, c.answer);
    if (c.answer == std::string_view("\r")) {
      a.Answer(kSavePrompt, "mine.txt\r");
      EXPECT_TRUE(a.WaitFor("There are 2 students saved to file: mine.txt."));
      EXPECT_EQ(Names("mine.txt"), (std::vector<std::string>{"Ann", "Bob"}));
    }
    a.Answer(kPauseText, kEnter);
    EXPECT_EQ(Names("stu.txt"), c.kept) << c.answer;

    for (TerminalSession* session : {&b, &a}) {
      session->Answer(kChoose, "18\r");
      // A left Bob unsaved: the first Exit only warns.
      if (session == &a && std::string_view(c.answer) == "000\r") {
        session->Answer(kChoose, "18\r");
      }
      EXPECT_EQ(session->Finish(), 0);
    }
    EXPECT_FALSE(fs::exists(lock())) << c.answer;
  }
}

TEST_F(SharedRosterTest, EveryWayOutTakesTheLockAway) {
  struct Case {
    const char* way;
    std::string_view keys;  // typed at the menu
    int signal;             // or sent
    int status;
  } cases[] = {
      {"Exit", "18\r", 0, 0},
      {"Ctrl-C at the menu", "\x03", 0, kEndedBy + SIGINT},
      {"a hang-up", "", SIGHUP, kEndedBy + SIGHUP},
      {"a termination", "", SIGTERM, kEndedBy + SIGTERM},
  };
  for (const Case& c : cases) {
    TerminalSession session(STUKEL_BINARY, folder_);
    ASSERT_TRUE(session.WaitFor(kChoose));
    EXPECT_TRUE(fs::exists(lock())) << c.way;
    if (c.signal != 0) {
      session.Send(c.signal);
    } else {
      session.Type(c.keys);
    }
    EXPECT_EQ(session.Finish(), c.status) << c.way;
    EXPECT_FALSE(fs::exists(lock())) << c.way;
  }
  // The end of input, piped: a Ctrl-D typed the moment a prompt shows may
  // come before the line editor reads, and be lost.
  std::ofstream(folder_ / "in.txt") << "2\n\n";
  const pid_t piped = Spawn(STUKEL_BINARY, folder_.string(), (folder_ / "in.txt").string(),
                            (folder_ / "out.txt").string());
  EXPECT_EQ(WaitFor(piped, std::chrono::seconds(20)), 0);
  EXPECT_NE(Slurp((folder_ / "out.txt").string()).find("Ann"), std::string::npos);
  EXPECT_FALSE(fs::exists(lock())) << "the end of input";
}

TEST_F(SharedRosterTest, TheLockOfAKilledSessionIsTakenOverWithoutAWord) {
  std::string killed;
  ASSERT_NO_FATAL_FAILURE(KillASession(killed));
  ASSERT_EQ(Slurp(lock().string()), killed);
  ExpectTakenOver(killed);
}

// Two sessions on a large roster save to it at once: the later one waits
// until the first has replaced the file, then asks before it overwrites the
// first's changes. The first is stopped while its save writes, between its
// look at the file and its rename, and goes on once the second has begun.
TEST_F(SharedRosterTest, ASaveThatLandsDuringAnotherAsksAfterIt) {
  {
    std::ofstream roster(folder_ / "stu.txt");
    roster << "h\n";
    for (int i = 0; i < 300000; ++i) roster << 'N' << i << " Name M 1 w d 50\n";
  }
  TerminalSession a(STUKEL_BINARY, folder_);
  ASSERT_TRUE(a.WaitFor(kMenuShown));
  TerminalSession b(STUKEL_BINARY, folder_);
  ASSERT_TRUE(b.WaitFor(kMenuShown));
  Add(a, "S002", "Bob");
  Add(b, "S003", "Cat");

  a.Answer(kChoose, "16\r");
  a.Answer(kSavePrompt, "stu.txt\r");
  auto writing = [&] {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
      if (entry.path().filename().string().starts_with(".stu.txt.stukel-tmp-")) return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!writing() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_EQ(::kill(a.pid(), SIGSTOP), 0);
  ASSERT_TRUE(writing()) << "the first save was not caught while it wrote";

  b.Answer(kChoose, "16\r");
  b.Answer(kSavePrompt, "stu.txt\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // well past its look
  ASSERT_EQ(::kill(a.pid(), SIGCONT), 0);
  EXPECT_TRUE(a.WaitFor("There are 300001 students saved to file: stu.txt."));
  EXPECT_TRUE(b.WaitFor(kChanged));
  b.Answer(kQuestion, "000\r");
  std::vector<std::string> names = Names("stu.txt");
  EXPECT_EQ(std::count(names.begin(), names.end(), "Bob"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Cat"), 0);
  for (TerminalSession* session : {&a, &b}) {
    session->Answer(kPauseText, kEnter);
    session->Answer(kChoose, "18\r");
  }
  b.Answer(kChoose, "18\r");  // B left Cat unsaved: its first Exit only warns
  EXPECT_EQ(b.Finish(), 0);
  EXPECT_EQ(a.Finish(), 0);
  EXPECT_EQ(b.output().find("students saved"), std::string::npos);
}

// Two sessions started at the same moment, again and again: one holds the
// lock and the other is told, each time. Their input stays open until both
// have shown the menu.
TEST_F(SharedRosterTest, OfTwoStartedAtOnceOneIsTold) {
  const std::string input = (folder_ / "in").string();
  ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
  for (int round = 0; round < 20; ++round) {
    const int writer = ::open(input.c_str(), O_RDWR | O_CLOEXEC);  // the input stays open
    ASSERT_GE(writer, 0);
    pid_t sessions[2];
    // Files of their own each round: a file is truncated only once its
    // session has started.
    auto name = [&](int i) {
      return (folder_ / (std::to_string(round) + "-" + std::to_string(i))).string();
    };
    for (int i = 0; i < 2; ++i) {
      sessions[i] =
          Spawn(STUKEL_BINARY, {}, folder_.string(), input, name(i) + ".out", name(i) + ".err");
    }
    int told = 0;
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(FileWatch(name(i) + ".out").WaitFor(kChoose));
      told += Slurp(name(i) + ".err").find("Warning: stu.txt is in use by ") != std::string::npos;
    }
    ::close(writer);
    for (pid_t session : sessions) EXPECT_EQ(WaitFor(session, std::chrono::seconds(20)), 0);
    EXPECT_EQ(told, 1) << "round " << round;
    EXPECT_FALSE(fs::exists(lock()));
  }
}

// A session in a process id namespace of its own (a container, a sandbox)
// on the same host: its process id names no process here, but its lock is
// live, and a session here is told and leaves it alone.
TEST_F(SharedRosterTest, ALockOfAnotherProcessIdNamespaceIsLive) {
  if (std::system("unshare --user --pid --fork --map-root-user true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no process id namespace can be made here";
  }
  // Its process id is high, past any here.
  TerminalSession inside({"unshare", "--user", "--pid", "--fork", "--map-root-user", "sh", "-c",
                          "echo 77776 >/proc/sys/kernel/ns_last_pid; \"$0\"; :", STUKEL_BINARY},
                         folder_);
  ASSERT_TRUE(inside.WaitFor(kMenuShown));
  const std::string held = Slurp(lock().string());
  std::optional<LockEntry> entry = ParseLockEntry(held);
  ASSERT_TRUE(entry.has_value()) << held;
  const pid_t id = std::stoi(entry->program.substr(std::string_view("stukel:").size()));
  if (::kill(id, 0) == 0 || errno != ESRCH) GTEST_SKIP() << "process " << id << " lives here too";

  TerminalSession here(STUKEL_BINARY, folder_);
  EXPECT_TRUE(here.WaitFor("Warning: stu.txt is in use by "));
  ASSERT_TRUE(here.WaitFor(kMenuShown));
  EXPECT_EQ(Slurp(lock().string()), held);
  here.Answer(kChoose, "18\r");
  EXPECT_EQ(here.Finish(), 0);
  EXPECT_EQ(Slurp(lock().string()), held);
  inside.Answer(kChoose, "18\r");
  EXPECT_EQ(inside.Finish(), 0);
  EXPECT_FALSE(fs::exists(lock()));
}

// A killed session's lock whose process id now names another process (a
// program started since, as after a reboot) is taken over without a word.
TEST_F(SharedRosterTest, TheLockOfAKilledSessionWhoseIdIsReusedIsTakenOver) {
  std::string killed;
  ASSERT_NO_FATAL_FAILURE(KillASession(killed));
  const pid_t other =
      Spawn("/bin/sleep", {"30"}, folder_.string(), "/dev/null", "/dev/null", "/dev/null");
  const std::string reused =
      std::regex_replace(killed, std::regex("stukel:[0-9]+"), "stukel:" + std::to_string(other));
  ASSERT_NE(reused, killed);
  std::ofstream(lock()) << reused;

  ExpectTakenOver(reused);
  ::kill(other, SIGKILL);
  WaitFor(other, std::chrono::seconds(20));
}

}  // namespace

/*
 * Runs a command on a pseudo-terminal and plays the person in front of it. The constructor forks
 * the child; reads append what it prints to one growing buffer, and a mark in that buffer moves
 * past each match. Some waits read the terminal, while others only look at its modes or at the
 * child's state under /proc, so unread output can pile up. Finish and WaitForEnd reap the child
 * and reset its id, which leaves the destructor no process to wait for.
 */
#include "terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr auto kLimit = std::chrono::seconds(20);

// The status of a process that ended, as a shell reports it.
int ShellStatus(int status) {
  // Signal 9 gives 137 (128 + 9), and a plain exit with 3 gives 3.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TerminalSession::TerminalSession(const std::string& program, const std::filesystem::path& folder,
                                 const Settings& settings)
    : TerminalSession(std::vector<std::string>{program}, folder, settings) {}

TerminalSession::TerminalSession(const std::vector<std::string>& command,
                                 const std::filesystem::path& folder, const Settings& settings) {
  // The pointers lead into command's strings, which live until the exec; execvp needs the null at
  // the end.
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 120;
  // Returns in both processes: the child gets 0 and the terminal as its standard streams, the
  // parent gets the child's id and master_.
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ == 0) {
    // 127 is a shell's status for a command it can't find. _exit skips the exit handlers and
    // stream buffers copied from the test process.
    if (::chdir(folder.c_str()) != 0) _exit(127);
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "NO_COLOR"}) unsetenv(name);
    setenv("HOME", folder.c_str(), 1);
    setenv("TERM", "xterm", 1);
    // Applied last, so settings can bring back a variable removed above or replace TERM.
    for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
}

TerminalSession::~TerminalSession() {
  // Closing comes first: the hang-up ends a child still sitting at a prompt, which the wait below
  // would otherwise wait for.
  if (master_ >= 0) ::close(master_);
  if (child_ > 0) ::waitpid(child_, nullptr, 0);
}

bool TerminalSession::WaitFor(std::string_view text) {
  auto deadline = std::chrono::steady_clock::now() + kLimit;
  for (;;) {
    // The buffer is searched before any read, since one read may bring several prompts. With "ab
    // ab" held, two waits for "ab" match at 0 and 3 and leave seen_ at 2, then 5.
    std::size_t found = output_.find(text, seen_);
    if (found != std::string::npos) {
      seen_ = found + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline || !ReadSome()) return false;
  }
}

void TerminalSession::Answer(std::string_view prompt, std::string_view keys) {
  // A failed assertion returns from this helper only: the keys stay untyped, but the calling test
  // runs on.
  ASSERT_TRUE(WaitFor(prompt)) << "no " << prompt << " in:\n" << output_;
  Type(keys);
}

void TerminalSession::AnswerEditing(std::string_view prompt, std::string_view keys) {
  ASSERT_TRUE(WaitFor(prompt)) << "no " << prompt << " in:\n" << output_;
  ASSERT_TRUE(WaitUntilEditing()) << "no line editor at " << prompt;
  Type(keys);
}

void TerminalSession::Type(std::string_view keys) {
  ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

void TerminalSession::Send(int signal) {
  ::kill(child_, signal);
}

bool TerminalSession::WaitUntilEditing() {
  auto deadline = std::chrono::steady_clock::now() + kLimit;
  termios modes;
  while (::tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The program's side of the terminal, opened here too, can be written while
// the terminal takes output.
bool TerminalSession::WaitUntilFull() {
  const int side = ::open(ptsname(master_), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (side < 0) return false;
  auto deadline = std::chrono::steady_clock::now() + kLimit;
  bool full = false;
  while (!full && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{side, POLLOUT, 0};
    // With no timeout, poll gives 0 when the terminal can't take output right now.
    full = ::poll(&ready, 1, 0) == 0;
    if (!full) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(side);
  return full;
}

bool TerminalSession::WaitUntilWriting() {
  return WaitUntilIn(1, POLLOUT);
}

bool TerminalSession::WaitUntilReading() {
  return WaitUntilIn(0, POLLIN);
}

// The system call that the program is in, and its arguments, as the system
// shows them: a read or a write of the descriptor, or a poll whose first
// descriptor it is, waiting for events (a stopped terminal takes nothing).
bool TerminalSession::WaitUntilIn(int descriptor, short events) {
  const std::string process = "/proc/" + std::to_string(child_);
  auto in = [&] {
    std::ifstream file(process + "/syscall");
    long call = -1;
    std::string first;
    file >> call >> first;
    // For a process that is running, the file holds a word instead of a number; first then stays
    // empty and matches no descriptor.
    const long transfer = events == POLLIN ? SYS_read : SYS_write;
    if (call == transfer) return first == "0x" + std::to_string(descriptor);
    if (call != SYS_poll && call != SYS_ppoll) return false;
    // The first argument of poll is an address in the child, so the entry is fetched from the
    // child's memory.
    const int memory = ::open((process + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    pollfd waited{};
    const bool read = memory >= 0 && ::pread(memory, &waited, sizeof waited,
                                             static_cast<off_t>(std::stoull(first, nullptr, 16))) ==
                                         static_cast<ssize_t>(sizeof waited);
    if (memory >= 0) ::close(memory);
    return read && waited.fd == descriptor && (waited.events & events) != 0;
  };
  auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (!in()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void TerminalSession::Close() {
  ::close(master_);
  master_ = -1;
}

int TerminalSession::Finish() {
  // Draining first lets a child blocked on output go on to its own exit; an earlier hang-up could
  // end it by signal.
  while (ReadSome()) {
  }
  Close();
  int status = -1;
  ::waitpid(child_, &status, 0);
  child_ = -1;
  return ShellStatus(status);
}

int TerminalSession::WaitForEnd() {
  auto deadline = std::chrono::steady_clock::now() + kLimit;
  int status = -1;
  while (::waitpid(child_, &status, WNOHANG) != child_) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
      child_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  child_ = -1;
  return ShellStatus(status);
}

bool TerminalSession::ReadSome() {
  pollfd ready{master_, POLLIN, 0};
  if (::poll(&ready, 1, 20000) <= 0) return false;
  char buffer[4096];
  ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got <= 0) return false;  // the program ended and closed the terminal
  output_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

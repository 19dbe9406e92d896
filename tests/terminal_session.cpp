#include "terminal_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

TerminalSession::TerminalSession(const std::string& program, const std::filesystem::path& folder,
                                 const Settings& settings) {
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 120;
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ == 0) {
    if (::chdir(folder.c_str()) != 0) _exit(127);
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "NO_COLOR"}) unsetenv(name);
    setenv("HOME", folder.c_str(), 1);
    setenv("TERM", "xterm", 1);
    for (const auto& [name, value] : settings) setenv(name.c_str(), value.c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

TerminalSession::~TerminalSession() {
  if (master_ >= 0) ::close(master_);
  if (child_ > 0) ::waitpid(child_, nullptr, 0);
}

bool TerminalSession::WaitFor(std::string_view text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::size_t found = output_.find(text, seen_);
    if (found != std::string::npos) {
      seen_ = found + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline || !ReadSome()) return false;
  }
}

void TerminalSession::Answer(std::string_view prompt, std::string_view keys) {
  ASSERT_TRUE(WaitFor(prompt)) << "no " << prompt << " in:\n" << output_;
  Type(keys);
}

void TerminalSession::Type(std::string_view keys) {
  ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

void TerminalSession::Send(int signal) {
  ::kill(child_, signal);
}

int TerminalSession::Finish() {
  while (ReadSome()) {
  }
  ::close(master_);
  master_ = -1;
  int status = -1;
  ::waitpid(child_, &status, 0);
  child_ = -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

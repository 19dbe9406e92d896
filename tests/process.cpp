/*
 * Runs programs as child processes for tests and collects what they leave behind. A test usually
 * takes a folder from FreshTestFolder, starts the program with Spawn, may follow a growing output
 * file through FileWatch, and hands the process id to WaitFor, which reaps the child. Output is
 * the shorter way, through a shell and a pipe.
 */
#include "process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

pid_t Spawn(const std::string& program, const std::string& folder, const std::string& input,
            const std::string& output) {
  return Spawn(program, {}, folder, input, output, output);
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::string& folder, const std::string& input, const std::string& output,
            const std::string& errors, const std::vector<int>& ignored) {
  // Built before the fork, because allocating memory is not async-signal-safe; the pointers lead
  // into the caller's strings.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = ::fork();
  if (child != 0) return child;
  // Only async-signal-safe calls from here on: the test may run threads.
  for (int number : ignored) ::signal(number, SIG_IGN);
  // The files are opened before chdir, so relative paths count from the caller's folder, while a
  // relative program path counts from the new one.
  int in = ::open(input.c_str(), O_RDONLY);
  int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // One shared descriptor means one file offset; opened twice, the two streams would overwrite
  // each other.
  int err = errors == output ? out : ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) _exit(126);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::execv(program.c_str(), argv.data());
  _exit(127);
}

std::optional<int> WaitFor(pid_t child, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    // Checked after waitpid, so a child that has already ended still gives its status.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Exit statuses run from 0 to 255, so a negative number can only mean a signal: SIGKILL gives
  // -9.
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool FileWatch::WaitFor(std::string_view text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const std::string bytes = Slurp(path_);
    std::size_t found = bytes.find(text, seen_);
    if (found != std::string::npos) {
      // Moves only on a match, so text written in pieces is found once whole.
      seen_ = found + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::filesystem::path FreshTestFolder(std::string_view kind) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() /
                          ("stukel-" + std::string(kind) + "-" + std::to_string(::getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(folder);
  // A parameterised test's name holds a slash, which makes nested folders.
  fs::create_directories(folder);
  return folder;
}

std::optional<std::string> Output(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  if (::pclose(pipe) != 0) return std::nullopt;
  return output;
}

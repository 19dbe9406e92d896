// Starting the real program as a separate process: in a folder of its own,
// standard input from a file, output to files, with a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Starts program in folder with standard input read from input and standard
// output and error written to output (paths; "/dev/null" is fine).
pid_t Spawn(const std::string& program, const std::string& folder, const std::string& input,
            const std::string& output);

// As above, with arguments, and standard error written to errors apart; the
// signals ignored are ignored from the start, as nohup or a shell's
// background job starts a program.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::string& folder, const std::string& input, const std::string& output,
            const std::string& errors, const std::vector<int>& ignored = {});

// Standard output of a shell command; nothing when it fails.
std::optional<std::string> Output(const std::string& command);

// The whole content of a file; empty when it cannot be read.
std::string Slurp(const std::string& path);

// An empty folder for the test that runs now, stukel-KIND-PID-TEST in the
// temporary folder; what an earlier run left there is gone.
std::filesystem::path FreshTestFolder(std::string_view kind);

// Waits for the process to end within limit. Its exit status when it exited,
// -signal when a signal ended it, nothing when it ran out of time (it is
// killed then).
std::optional<int> WaitFor(pid_t child, std::chrono::milliseconds limit);

// A file that a process writes, read as it grows.
class FileWatch {
 public:
  explicit FileWatch(std::string path) : path_(std::move(path)) {}
  // Waits until text shows in the file after what the last wait found;
  // false after 20 seconds.
  bool WaitFor(std::string_view text);

 private:
  std::string path_;
  std::size_t seen_ = 0;
};

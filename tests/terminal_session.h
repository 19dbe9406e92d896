// The real program on a pseudo-terminal of 120 columns, driven as a person
// would: wait until a prompt shows, then type. Keys are typed only once the
// prompt is there, as type-ahead is dropped. The environment names no
// locale and no home folder with an editor set-up of its own; settings adds
// variables to it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TerminalSession {
 public:
  using Settings = std::vector<std::pair<std::string, std::string>>;
  // Starts program in folder.
  TerminalSession(const std::string& program, const std::filesystem::path& folder,
                  const Settings& settings = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads until text shows after what the last wait found; false when the
  // program ends or 20 seconds pass first.
  bool WaitFor(std::string_view text);
  // Waits for prompt, then types keys.
  void Answer(std::string_view prompt, std::string_view keys);
  // Types keys at once.
  void Type(std::string_view keys);
  // Sends the program a signal.
  void Send(int signal);
  // Reads everything until the program ends; its exit status, or 128 and
  // the signal that ended it, as a shell reports it.
  int Finish();
  const std::string& output() const { return output_; }

 private:
  bool ReadSome();

  int master_ = -1;
  pid_t child_ = -1;
  std::string output_;
  std::size_t seen_ = 0;
};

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

// What the program shows and what is typed at its prompts, as a terminal
// gets them.
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kChoose = "Please choose:";
inline constexpr std::string_view kMenuShown = "Keep your roster safe";  // before kChoose
inline constexpr std::string_view kPauseText = "PRESS ANY KEY TO RETURN TO THE MENU.";

class TerminalSession {
 public:
  using Settings = std::vector<std::pair<std::string, std::string>>;
  // Starts program in folder.
  TerminalSession(const std::string& program, const std::filesystem::path& folder,
                  const Settings& settings = {});
  // Starts command, a program found on the PATH and its arguments (a shell
  // that runs the program, say), in folder.
  TerminalSession(const std::vector<std::string>& command, const std::filesystem::path& folder,
                  const Settings& settings = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads until text shows after what the last wait found; false when the
  // program ends or 20 seconds pass first.
  bool WaitFor(std::string_view text);
  // Waits for prompt, then types keys.
  void Answer(std::string_view prompt, std::string_view keys);
  // Waits for prompt and for the line editor to take keys one by one, then
  // types keys: for keys that only a line editor reads as edits.
  void AnswerEditing(std::string_view prompt, std::string_view keys);
  // Types keys at once.
  void Type(std::string_view keys);
  // Sends the program a signal.
  void Send(int signal);
  // The process started: the program, or the command that runs it.
  pid_t pid() const { return child_; }
  // The terminal's file descriptor on the side of the person (to look at
  // its modes or set its window size).
  int terminal() const { return master_; }
  // Waits until a line editor reads the terminal a key at a time (it draws
  // its prompt before it sets that mode, and keys typed before it would be
  // taken as a line). False after 20 seconds.
  bool WaitUntilEditing();
  // Waits, reading nothing, until the terminal takes no more output: its
  // output is stopped (Ctrl-S) or full. False after 20 seconds.
  bool WaitUntilFull();
  // Waits, reading nothing, until the program writes to its standard output
  // or waits to (held there by a terminal that shows nothing, say).
  // False after 20 seconds.
  bool WaitUntilWriting();
  // Waits, reading nothing, until the program reads its standard input or
  // waits to: it has done what came before its next question. False after
  // 20 seconds.
  bool WaitUntilReading();
  // Closes the terminal, as closing its window does: it hangs up.
  void Close();
  // Reads everything until the program ends; its exit status, or 128 and
  // the signal that ended it, as a shell reports it.
  int Finish();
  // Waits for the program to end, reading nothing more; its status as
  // Finish gives it, or -1 when it did not end within 20 seconds (it is
  // killed then).
  int WaitForEnd();
  const std::string& output() const { return output_; }

 private:
  bool ReadSome();
  // Waits until the program reads (events POLLIN) or writes (POLLOUT)
  // descriptor, or waits to.
  bool WaitUntilIn(int descriptor, short events);

  int master_ = -1;
  pid_t child_ = -1;
  std::string output_;
  std::size_t seen_ = 0;
};

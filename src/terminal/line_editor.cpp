#include "terminal/line_editor.h"

#include <algorithm>
#include <optional>

#include "core/text.h"

#ifdef STUKEL_LIBEDIT
#include <histedit.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "core/interrupt.h"
#include "core/messages.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#endif

std::string EditorPrompt(std::string_view line, char ignore) {
  constexpr std::size_t kTabStop = 8;
  std::string prompt;
  std::size_t column = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b') {
      // ESC [ parameters final, or ESC and one character.
      std::size_t end = i + 1;
      if (end < line.size() && line[end] == '[') {
        ++end;
        while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
      }
      end = std::min(end + 1, line.size());
      prompt += ignore;
      prompt.append(line.substr(i, end - i));
      prompt += ignore;
      i = end;
    } else if (line[i] == '\t') {
      const std::size_t spaces = kTabStop - column % kTabStop;
      prompt.append(spaces, ' ');
      column += spaces;
      ++i;
    } else {
      std::size_t end = line.find_first_of("\x1b\t", i);
      if (end == std::string_view::npos) end = line.size();
      const std::string_view text = line.substr(i, end - i);
      prompt.append(text);
      column += DisplayWidth(text);
      i = end;
    }
  }
  return prompt;
}

#ifdef STUKEL_LIBEDIT

namespace {

// libedit decodes the keys typed, and the prompts it draws, by the
// locale's character set, and drops bytes that do not decode. The program's
// own texts are UTF-8 here, so when the environment names no character set
// (the C locale, plain ASCII) a UTF-8 one is taken; a locale that names
// one, UTF-8 or another, is kept. False where the environment names a
// double-byte one (GBK) that the system lacks: libedit cannot draw the
// prompts, which are in it, and fails on them.
bool UseCharacterSet() {
  const bool installed = std::setlocale(LC_CTYPE, "") != nullptr;
  const char* set = nl_langinfo(CODESET);
  const bool ascii = std::strcmp(set, "ANSI_X3.4-1968") == 0 || std::strcmp(set, "US-ASCII") == 0 ||
                     std::strcmp(set, "ASCII") == 0;
  if (!ascii) return true;
  if (!installed && TerminalEncoding() == Encoding::DoubleByte) return false;
  for (const char* name : {"C.UTF-8", "C.utf8", "UTF-8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr) return true;
  }
  return true;
}

// Answers what the terminal did while the editor waited: a new window size
// is taken, and after a stop (Ctrl-Z, then fg) the editor's modes are set
// anew, since the shell may have given the terminal its own, and the line
// is drawn again.
void AnswerTerminalEvents(EditLine* editor) {
  const platform::TerminalEvents events = platform::TakeTerminalEvents();
  if (events.resized) el_resize(editor);
  if (events.continued) {
    el_set(editor, EL_PREP_TERM, 0);
    el_set(editor, EL_PREP_TERM, 1);
    el_set(editor, EL_REFRESH);
  }
}

// Waits until a key can be read, answering the terminal meanwhile; false
// when a signal is noted first, also one that came just before the wait.
bool AwaitKey(EditLine* editor) {
  for (;;) {
    AnswerTerminalEvents(editor);
    if (SignalPending()) return false;
    if (platform::AwaitDescriptor(platform::kStandardInput, platform::Direction::Read) !=
        platform::Readiness::Signaled) {
      return true;
    }
  }
}

// Reads one typed character for libedit, decoded by the locale (bytes that
// do not decode are dropped, as libedit drops them). Unlike libedit's own
// reading it gives up when a signal comes, also one that came just before
// it began to wait: the edit then ends, and the console acts on the signal.
int ReadCharacter(EditLine* editor, wchar_t* character) {
  std::mbstate_t state{};
  for (;;) {
    if (!AwaitKey(editor)) return -1;
    char byte;
    const long got = platform::ReadSome(platform::kStandardInput, &byte, 1);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;  // the wait above tells a signal noted
      return -1;
    }
    const std::size_t decoded = std::mbrtowc(character, &byte, 1, &state);
    if (decoded == static_cast<std::size_t>(-2)) continue;  // more bytes to come
    if (decoded == static_cast<std::size_t>(-1)) {
      state = std::mbstate_t{};
      continue;
    }
    return 1;
  }
}

// libedit in emacs mode (or as ~/.editrc sets it), with a history of this
// run's answers that is never saved.
class Libedit final : public LineEditor {
 public:
  Libedit() : history_(history_init()), editor_(el_init("stukel", stdin, stdout, stderr)) {
    if (!ready()) return;
    HistEvent event;
    history(history_, &event, H_SETSIZE, kHistorySize);
    history(history_, &event, H_SETUNIQUE, 1);
    el_set(editor_, EL_CLIENTDATA, this);
    el_set(editor_, EL_PROMPT_ESC, &Libedit::Prompt, kIgnore);
    el_set(editor_, EL_EDITOR, "emacs");
    el_set(editor_, EL_HIST, history, history_);
    // libedit's own handling of signals (EL_SIGNAL) stays off: it passes
    // each signal on to the whole process group, so that a termination
    // meant for this program alone would reach the shell that started it.
    // What it did is done here instead: a signal ends the edit (and with it
    // the editor's modes) through ReadCharacter, a stop gives the terminal
    // its own modes first (TerminalModesKept), and the editor answers a new
    // window size and the continuing after a stop (AnswerTerminalEvents).
    el_set(editor_, EL_GETCFN, &ReadCharacter);
    el_source(editor_, nullptr);
  }
  ~Libedit() override {
    if (editor_ != nullptr) el_end(editor_);
    if (history_ != nullptr) history_end(history_);
  }
  Libedit(const Libedit&) = delete;
  Libedit& operator=(const Libedit&) = delete;

  // False when libedit could not be set up; input is then read as it comes.
  bool ready() const { return history_ != nullptr && editor_ != nullptr; }

  std::optional<std::string> ReadLine(std::string_view prompt) override {
    prompt_ = EditorPrompt(prompt, kIgnore);
    // A window that changed between two edits: its size is taken now. The
    // edit sets the editor's modes itself.
    if (platform::TakeTerminalEvents().resized) el_resize(editor_);
    platform::TerminalModesKept modes;
    int count = 0;
    const char* line = el_gets(editor_, &count);
    std::fflush(stdout);  // the program writes past the C streams
    if (line == nullptr || count <= 0) return std::nullopt;
    std::string text(line, static_cast<std::size_t>(count));
    if (text.back() == '\n') text.pop_back();
    if (text.find_first_not_of(" \t") != std::string::npos) {
      HistEvent event;
      history(history_, &event, H_ENTER, text.c_str());
    }
    return text;
  }

 private:
  static constexpr int kHistorySize = 1000;
  static constexpr char kIgnore = '\1';

  static char* Prompt(EditLine* editor) {
    void* self = nullptr;
    el_get(editor, EL_CLIENTDATA, &self);
    return static_cast<Libedit*>(self)->prompt_.data();
  }

  History* history_;
  EditLine* editor_;
  std::string prompt_;
};

}  // namespace

std::unique_ptr<LineEditor> TerminalLineEditor() {
  if (!platform::IsTerminal(platform::kStandardInput) ||
      !platform::IsTerminal(platform::kStandardOutput)) {
    return nullptr;
  }
  if (!UseCharacterSet()) return nullptr;
  auto editor = std::make_unique<Libedit>();
  if (!editor->ready()) return nullptr;
  return editor;
}

#else

std::unique_ptr<LineEditor> TerminalLineEditor() {
  return nullptr;
}

#endif

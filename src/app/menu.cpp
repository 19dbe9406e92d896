#include "app/menu.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "commands/listing.h"
#include "commands/load_save.h"
#include "commands/search_edit.h"
#include "commands/sort.h"
#include "commands/statistics.h"
#include "core/interrupt.h"
#include "core/messages.h"
#include "core/roster.h"
#include "core/sort_keys.h"
#include "core/text.h"
#include "files/roster_files.h"
#include "files/shared_files.h"
#include "platform/signals.h"
#include "terminal/console.h"

namespace {

// The commands of the menu that come before the sorts, and those after
// them: the sorts' own come from the sort keys' table, one for each key.
// TRANSLATORS: the commands of the menu box, two to a line: one with an odd
// number takes 21 columns at most, one with an even number 25 (a Chinese
// character takes two).
constexpr const char* kItemsBeforeSorts[] = {
    MessageId("Load Data"),      MessageId("Show All Students"),  // 1, 2
    MessageId("Search Student"), MessageId("Add Student"),        // 3, 4
    MessageId("Modify Student"), MessageId("Delete Student"),     // 5, 6
};
constexpr const char* kItemsAfterSorts[] = {
    MessageId("Statistics Data"),    MessageId("Clear Data"), MessageId("Save Data To File"),
    MessageId("Show Selected Data"), MessageId("Exit"),
};
constexpr std::size_t kItemCount =
    std::size(kItemsBeforeSorts) + kSortKeyCount + std::size(kItemsAfterSorts);

// The message of the command of menu number i + 1.
const char* MenuItem(std::size_t i) {
  if (i < std::size(kItemsBeforeSorts)) return kItemsBeforeSorts[i];
  i -= std::size(kItemsBeforeSorts);
  if (i < kSortKeyCount) return kSortKeys[i].menuItem;
  return kItemsAfterSorts[i - kSortKeyCount];
}

// The menu box: two banners, the commands two to a line, and a banner at
// the foot, every line as wide as the top one. Names are padded by the
// columns they take, so the box stays square in every language.
std::string MenuBox() {
  constexpr std::size_t kWidth = 58;  // the banners; the lines between are $ ... $
  constexpr std::size_t kLeftColumn = 24;
  constexpr std::size_t kRightColumn = 28;
  const std::string empty = "\t$" + std::string(kWidth - 2, ' ') + "$\n";
  std::string box =
      "\n"
      "\t========================I LOVE C++========================\n"
      "\n"
      "\t**********************Students Kel************************\n";
  box += empty;
  for (std::size_t i = 0; i < kItemCount; ++i) {
    // 1. Load Data, 10.Sort by Phone: the number takes three columns.
    const int number = static_cast<int>(i) + 1;
    const std::string item =
        std::to_string(number) + (number < 10 ? ". " : ".") + Translated(MenuItem(i));
    if (i % 2 == 0) {
      box += "\t$    ";
      AppendPaddedAs(box, item, MessageWidth(item), kLeftColumn, Adjust::Left);
    } else {
      AppendPaddedAs(box, item, MessageWidth(item), kRightColumn, Adjust::Left);
      box += "$\n";
      box += empty;
    }
  }
  // TRANSLATORS: the banner at the foot of the menu box, 56 columns at most.
  const std::string_view foot = Translated("Keep your roster safe");
  const std::size_t stars = kWidth - std::min(kWidth, MessageWidth(foot));
  box += "\t" + std::string(stars / 2, '*');
  box += foot;
  box += std::string(stars - stars / 2, '*') + "\n";
  return box;
}

constexpr int kExit = static_cast<int>(kItemCount);

// Runs the command of menu number choice, 1 to kExit - 1. Results of the
// commands that report one are not needed here.
void Dispatch(Session& session, std::size_t choice) {
  using Command = void (*)(Session&);
  static constexpr Command kBeforeSorts[] = {
      [](Session& s) { LoadData(s); }, ShowData, Search, AddStudent, ModifyStudent, DeleteStudent,
  };
  static constexpr Command kAfterSorts[] = {
      StatisticsData,
      ClearData,
      [](Session& s) { SaveDataToFile(s); },
      ShowSelectedData,
  };
  std::size_t i = choice - 1;
  if (i < std::size(kBeforeSorts)) return kBeforeSorts[i](session);
  i -= std::size(kBeforeSorts);
  if (i < kSortKeyCount) return SortBy(session, kSortKeys[i]);
  kAfterSorts[i - kSortKeyCount](session);
}

// Reads menu numbers until one is an integer; the rest of its line is
// dropped. Whether any answer was no number tells rejected.
int ReadChoice(Session& session, bool& rejected) {
  Console& io = session.console;
  for (;;) {
    if (auto choice = io.Integer()) {
      io.Discard();
      return *choice;
    }
    io.Discard();
    rejected = true;
    io.out() << Translated("Invalid. Please choose again:");
  }
}

// Ends the program by the signal, as the system would have ended it, once
// the roster's file is let go: every end by a signal comes here.
[[noreturn]] void EndBySignal(Session& session, int signal) {
  SignalsDeferred deferred;
  session.files.LetGo();
  platform::EndBySignal(signal);
}

// Leaves by the signal with the terminal in its own colours.
[[noreturn]] void LeaveBySignal(Session& session, int signal) {
  SignalsDeferred deferred;
  session.console.Finish();
  EndBySignal(session, signal);
}

// What the menu loop keeps from one choice to the next.
struct MenuState {
  bool exitWarned = false;      // the last choice was an Exit that only warned
  std::string startUpWarnings;  // shown again under the first menu box, then dropped
};

// Shows the menu and reads a choice; after an Exit that only warned, only
// the prompt comes again, and Ctrl-C or an answer that is no number clears
// that warning. Ctrl-C here ends the program as it would without the
// program's care, unless the roster has unsaved changes: then the first
// says how to keep them and asks again; a second in a row ends the program.
// At a terminal, the warnings of the start-up, which the menu box would
// push off the screen, are told again under it.
int ChooseFromMenu(Session& session, MenuState& state) {
  Console& io = session.console;
  bool warned = false;
  for (;;) {
    try {
      if (!warned && !state.exitWarned) showMenu(session);
      if (!state.startUpWarnings.empty() && io.inputIsTerminal()) {
        io.Flush();
        io.errors() << state.startUpWarnings;
        io.errors().flush();
      }
      state.startUpWarnings.clear();
      io.out() << Translated("\n\tPlease choose:");
      io.Discard();
      bool rejected = false;
      const int choice = ReadChoice(session, rejected);
      if (rejected) state.exitWarned = false;
      return choice;
    } catch (const Interrupted&) {
      io.DropOutput();
      if (warned || !session.roster.unsavedChanges()) LeaveBySignal(session, InterruptSignal());
      warned = true;
      state.exitWarned = false;
      io.out() << Translated(
          "\n\tThe roster has unsaved changes: choose 16 to save them,"
          "\n\tor press Ctrl-C again to leave without saving.\n");
    }
  }
}

// What a command that ran out of memory leaves behind. Each change of the
// roster happens whole or not at all, so it holds what it held before the
// command, or the changes that the command made before memory ran out.
constexpr const char* kNoMemory =
    MessageId("\n\tThere is not enough memory for this; the roster is as it was.\n");
constexpr const char* kNoMemoryAfterChanges =
    MessageId("\n\tThere is not enough memory to go on; the changes made so far are kept.\n");

// Writes the roster's unsaved changes, if it has any, to a recovery file
// and says where on standard error, without waiting for a terminal that
// does not read. False when they could not be written.
bool KeepUnsavedChanges(Session& session) {
  if (!session.roster.unsavedChanges()) return true;
  Console& io = session.console;
  std::optional<std::string> name = WriteRecoveryFile(session.roster);
  if (!name) {
    io.ErrorsWithoutWaiting(
        Translated("Unsaved changes could not be written to a recovery file.\n"));
    return false;
  }
  io.ErrorsWithoutWaiting(
      Format(Translated("Unsaved changes were written to %1.\n"), io.ShownInErrors(*name)));
  return true;
}

// The terminal has hung up, or the program was told to end: the unsaved
// changes go to a recovery file, and the program ends by the signal. On the
// main thread, or on the thread of a termination that took its read over.
[[noreturn]] void EndAfterHangUp(Session& session, int signal) {
  SignalsDeferred deferred;
  session.console.AbandonFailedOutput();  // what the signal stopped, or no reader takes
  KeepUnsavedChanges(session);
  EndBySignal(session, signal);
}

// The session whose menu loop waits for the user: a termination that takes
// a read over ends it from a thread where no caller can hand it over.
Session* waiting = nullptr;

[[noreturn]] void EndWaitingAfterHangUp(int signal) {
  EndAfterHangUp(*waiting, signal);
}

}  // namespace

void RunCommand(Session& session, int choice) {
  Console& io = session.console;
  const std::uint64_t revision = session.roster.revision();
  try {
    if (choice >= 1 && choice < kExit) {
      Dispatch(session, static_cast<std::size_t>(choice));
    } else {
      io.out() << Format(Translated("\n\t\tInvalid%1\n"), FullWidthExclamation());
    }
  } catch (const Interrupted& stop) {
    if (!stop.outputKept) io.DropOutput();
    io.out() << Translated("\n\tInterrupted.\n");
  } catch (const std::bad_alloc&) {
    io.out() << Translated(session.roster.revision() == revision ? kNoMemory
                                                                 : kNoMemoryAfterChanges);
  } catch (const std::length_error&) {  // more than memory could ever hold
    io.out() << Translated(session.roster.revision() == revision ? kNoMemory
                                                                 : kNoMemoryAfterChanges);
  }
}

void showMenu(Session& session) {
  session.console.out() << MenuBox();
}

void selection(Session& session) {
  Console& io = session.console;
  try {
    io.Discard();
    {
      // The command is done: what it wrote is shown whole, and the pause
      // too; a Ctrl-C meanwhile is its key.
      InterruptsHeld held;
      io.out() << Translated("\n\tPRESS ANY KEY TO RETURN TO THE MENU.");
      io.FlushBeforeRead();
    }
    io.Key();
  } catch (const Interrupted&) {
    io.ResumeOutput();  // Ctrl-C returns to the menu as a key does
  }
  io.out() << "\n\n";
}

void printBear(Session& session) {
  const std::string star = WhiteStar();
  const std::string stars = star + " " + star + " " + star;
  setGreenonBlack(session.console);
  session.console.out() << "\n\n"
                        << "\t                   .--.         .--.          \n"
                        << "\t                  ( () )-.___.-( () )         \n"
                        << "\t                   '--'/ o   o \\'--'          \n"
                        << "\t                      (    Y    )             \n"
                        << "\t                      _\\  '-'  /_             \n"
                        << "\t                    .'           '.           \n"
                        << "\t                   /  .---------.  \\          \n"
                        << "\t                  (   |  " << stars << "  |   )         \n"
                        << "\t                   \\  |I LOVE U!|  /          \n"
                        << "\t                    | '---------' |           \n"
                        << "\t                   (   )       (   )          \n"
                        << "\t                  (_____)     (_____)         \n"
                        << "\n\n";
  setWhiteonBlack(session.console);
}

int MenuLoop(Session& session, const std::string& startUpWarnings) {
  Console& io = session.console;
  // A termination while the program waits for the user keeps the unsaved
  // changes at once, though the read may never return.
  Session* const outer = waiting;
  waiting = &session;
  struct Restore {
    Session* outer;
    ~Restore() { waiting = outer; }
  } restore{outer};
  EndsWhileReading ending(EndWaitingAfterHangUp);
  MenuState state{false, startUpWarnings};
  try {
    for (;;) {
      const int choice = ChooseFromMenu(session, state);
      if (choice == kExit && !state.exitWarned && io.inputIsTerminal() &&
          session.roster.unsavedChanges()) {
        // One key must not throw the changes away: the first Exit warns.
        io.out() << Translated(
            "\n\tThe roster has unsaved changes: choose 16 to save them,"
            "\n\tor choose 18 again to leave without saving.\n");
        state.exitWarned = true;
        continue;
      }
      state.exitWarned = false;
      if (choice == kExit) {
        SignalsDeferred deferred;  // leaving anyway
        printBear(session);
        io.out() << Translated("\n\tThank you! ~~Bye~~\n\n");
        io.Flush();
        return 0;
      }
      RunCommand(session, choice);
      selection(session);
    }
  } catch (const InputEnded&) {
    SignalsDeferred deferred;
    io.out() << "\n";
    io.Flush();
    // The user of a terminal ended its input (Ctrl-D): the unsaved changes
    // are kept as at a hang-up, and the status tells when they could not be.
    if (io.inputIsTerminal() && !KeepUnsavedChanges(session)) return 1;
    return 0;
  } catch (const HangUp& hangUp) {
    EndAfterHangUp(session, hangUp.signal);
  }
}

int RunProgram(Session& session, const std::string& roster) {
  std::string warnings;
  try {
    LoadDefaultData(session, roster, &warnings);
  } catch (const Interrupted&) {
    Console& io = session.console;
    const std::string interrupted =
        Format(Translated("Warning: %1: the load was interrupted; the roster is empty.\n"),
               io.ShownInErrors(roster));
    io.errors() << interrupted;
    warnings += interrupted;
  } catch (const HangUp& hangUp) {
    EndBySignal(session, hangUp.signal);  // nothing can be unsaved yet
  }
  const int status = MenuLoop(session, warnings);
  session.files.LetGo();  // Exit and the end of input
  return status;
}

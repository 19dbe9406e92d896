#include "menu.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "console.h"
#include "find_edit.h"
#include "interrupt.h"
#include "listing.h"
#include "messages.h"
#include "ordering.h"
#include "platform/signals.h"
#include "roster.h"
#include "roster_file.h"
#include "shared_files.h"
#include "text.h"

namespace {

// The commands of the menu in the order of their numbers, 1 to 18.
// TRANSLATORS: the commands of the menu box, two to a line: one with an odd
// number takes 21 columns at most, one with an even number 25 (a Chinese
// character takes two).
constexpr const char* kMenuItems[] = {
    MessageId("Load Data"),          MessageId("Show All Students"),  // 1, 2
    MessageId("Search Student"),     MessageId("Add Student"),        // 3, 4
    MessageId("Modify Student"),     MessageId("Delete Student"),     // 5, 6
    MessageId("Sort by StuNo"),      MessageId("Sort by Name"),       // 7, 8
    MessageId("Sort by Gender"),     MessageId("Sort by Phone"),      // 9, 10
    MessageId("Sort by WeChat"),     MessageId("Sort by Dormitory"),  // 11, 12
    MessageId("Sort by Score"),      MessageId("Statistics Data"),    // 13, 14
    MessageId("Clear Data"),         MessageId("Save Data To File"),  // 15, 16
    MessageId("Show Selected Data"), MessageId("Exit"),               // 17, 18
};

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
  for (std::size_t i = 0; i < std::size(kMenuItems); ++i) {
    // 1. Load Data, 10.Sort by Phone: the number takes three columns.
    const int number = static_cast<int>(i) + 1;
    const std::string item =
        std::to_string(number) + (number < 10 ? ". " : ".") + Translated(kMenuItems[i]);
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

constexpr int kExit = 18;

// Menu numbers 1 to 17, in order. Results of the commands that report one
// are not needed here.
constexpr std::array<void (*)(), 17> kCommands = {
    [] { LoadData(); },
    ShowData,
    Search,
    AddStudent,
    [] { ModifyStudent(); },
    [] { DeleteStudent(); },
    SortByStuNo,
    SortByStuName,
    SortByStuGender,
    SortByStuPhone,
    SortByStuWechat,
    SortByStuDormitory,
    SortByStuScore,
    StatisticsData,
    [] { ClearData(); },
    [] { SaveDataToFile(); },
    ShowSelectedData,
};

// Reads menu numbers until one is an integer; the rest of its line is dropped.
int ReadChoice() {
  Console& io = console();
  for (;;) {
    if (auto choice = io.Integer()) {
      io.Discard();
      return *choice;
    }
    io.Discard();
    io.out() << Translated("Invalid. Please choose again:");
  }
}

// Ends the program by the signal, as the system would have ended it, once
// the roster's file is let go: every end by a signal comes here.
[[noreturn]] void EndBySignal(int signal) {
  SignalsDeferred deferred;
  sharedFiles().LetGo();
  platform::EndBySignal(signal);
}

// Leaves by the signal with the terminal in its own colours.
[[noreturn]] void LeaveBySignal(int signal) {
  SignalsDeferred deferred;
  console().Finish();
  EndBySignal(signal);
}

// Shows the menu and reads a choice. Ctrl-C here ends the program as it
// would without the program's care, unless the roster has unsaved changes:
// then the first says how to keep them and asks again; a second in a row
// ends the program.
int ChooseFromMenu() {
  Console& io = console();
  bool warned = false;
  for (;;) {
    try {
      if (!warned) showMenu();
      io.out() << Translated("\n\tPlease choose:");
      io.Discard();
      return ReadChoice();
    } catch (const Interrupted&) {
      io.DropOutput();
      if (warned || !STU.unsavedChanges()) LeaveBySignal(InterruptSignal());
      warned = true;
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
bool KeepUnsavedChanges() {
  if (!STU.unsavedChanges()) return true;
  Console& io = console();
  std::optional<std::string> name = WriteRecoveryFile();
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
[[noreturn]] void EndAfterHangUp(int signal) {
  SignalsDeferred deferred;
  console().AbandonFailedOutput();  // what the signal stopped, or no reader takes
  KeepUnsavedChanges();
  EndBySignal(signal);
}

}  // namespace

void RunCommand(int choice) {
  Console& io = console();
  const std::uint64_t revision = STU.revision();
  try {
    if (choice >= 1 && choice < kExit) {
      kCommands[static_cast<std::size_t>(choice - 1)]();
    } else {
      io.out() << Format(Translated("\n\t\tInvalid%1\n"), FullWidthExclamation());
    }
  } catch (const Interrupted& stop) {
    if (!stop.outputKept) io.DropOutput();
    io.out() << Translated("\n\tInterrupted.\n");
  } catch (const std::bad_alloc&) {
    io.out() << Translated(STU.revision() == revision ? kNoMemory : kNoMemoryAfterChanges);
  } catch (const std::length_error&) {  // more than memory could ever hold
    io.out() << Translated(STU.revision() == revision ? kNoMemory : kNoMemoryAfterChanges);
  }
}

void showMenu() {
  console().out() << MenuBox();
}

void selection() {
  Console& io = console();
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

void printBear() {
  const std::string star = WhiteStar();
  const std::string stars = star + " " + star + " " + star;
  setGreenonBlack();
  console().out() << "\n\n"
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
  setWhiteonBlack();
}

int MenuLoop() {
  Console& io = console();
  // A termination while the program waits for the user keeps the unsaved
  // changes at once, though the read may never return.
  EndsWhileReading ending(EndAfterHangUp);
  try {
    for (;;) {
      int choice = ChooseFromMenu();
      if (choice == kExit) {
        SignalsDeferred deferred;  // leaving anyway
        printBear();
        io.out() << Translated("\n\tThank you! ~~Bye~~\n\n");
        io.Flush();
        return 0;
      }
      RunCommand(choice);
      selection();
    }
  } catch (const InputEnded&) {
    SignalsDeferred deferred;
    io.out() << "\n";
    io.Flush();
    // The user of a terminal ended its input (Ctrl-D): the unsaved changes
    // are kept as at a hang-up, and the status tells when they could not be.
    if (io.inputIsTerminal() && !KeepUnsavedChanges()) return 1;
    return 0;
  } catch (const HangUp& hangUp) {
    EndAfterHangUp(hangUp.signal);
  }
}

int RunProgram(const std::string& roster) {
  try {
    LoadDefaultData(roster);
  } catch (const Interrupted&) {
    Console& io = console();
    io.errors() << Format(
        Translated("Warning: %1: the load was interrupted; the roster is empty.\n"),
        io.ShownInErrors(roster));
  } catch (const HangUp& hangUp) {
    EndBySignal(hangUp.signal);  // nothing can be unsaved yet
  }
  const int status = MenuLoop();
  sharedFiles().LetGo();  // Exit and the end of input
  return status;
}

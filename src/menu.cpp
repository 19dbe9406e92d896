#include "menu.h"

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
#include "ordering.h"
#include "platform/conventions.h"
#include "platform/signals.h"
#include "roster.h"
#include "roster_file.h"

namespace {

constexpr const char* kMenuBox =
    "\n"
    "\t========================I LOVE C++========================\n"
    "\n"
    "\t**********************Students Kel************************\n"
    "\t$                                                        $\n"
    "\t$    1. Load Data            2. Show All Students        $\n"
    "\t$                                                        $\n"
    "\t$    3. Search Student       4. Add Student              $\n"
    "\t$                                                        $\n"
    "\t$    5. Modify Student       6. Delete Student           $\n"
    "\t$                                                        $\n"
    "\t$    7. Sort by StuNo        8. Sort by Name             $\n"
    "\t$                                                        $\n"
    "\t$    9. Sort by Gender       10.Sort by Phone            $\n"
    "\t$                                                        $\n"
    "\t$    11.Sort by WeChat       12.Sort by Dormitory        $\n"
    "\t$                                                        $\n"
    "\t$    13.Sort by Score        14.Statistics Data          $\n"
    "\t$                                                        $\n"
    "\t$    15.Clear Data           16.Save Data To File        $\n"
    "\t$                                                        $\n"
    "\t$    17.Show Selected Data   18.Exit                     $\n"
    "\t$                                                        $\n"
    "\t******************Keep your roster safe*******************\n";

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
    io.out() << "Invalid. Please choose again:";
  }
}

// Leaves by the signal, as the system would have ended the program, with
// the terminal in its own colours.
[[noreturn]] void LeaveBySignal(int signal) {
  SignalsDeferred deferred;
  console().Finish();
  platform::EndBySignal(signal);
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
      io.out() << "\n\tPlease choose:";
      io.Discard();
      return ReadChoice();
    } catch (const Interrupted&) {
      io.DropOutput();
      if (warned || !STU.unsavedChanges()) LeaveBySignal(InterruptSignal());
      warned = true;
      io.out() << "\n\tThe roster has unsaved changes: choose 16 to save them,"
                  "\n\tor press Ctrl-C again to leave without saving.\n";
    }
  }
}

// What a command that ran out of memory leaves behind. Each change of the
// roster happens whole or not at all, so it holds what it held before the
// command, or the changes that the command made before memory ran out.
constexpr const char* kNoMemory =
    "\n\tThere is not enough memory for this; the roster is as it was.\n";
constexpr const char* kNoMemoryAfterChanges =
    "\n\tThere is not enough memory to go on; the changes made so far are kept.\n";

// The terminal has hung up, or the program was told to end: the unsaved
// changes go to a recovery file, and the program ends by the signal.
[[noreturn]] void EndAfterHangUp(int signal) {
  SignalsDeferred deferred;
  std::ostream& errors = console().errors();
  if (STU.unsavedChanges()) {
    if (std::optional<std::string> name = WriteRecoveryFile()) {
      errors << "Unsaved changes were written to " << *name << ".\n";
    } else {
      errors << "Unsaved changes could not be written to a recovery file.\n";
    }
    errors.flush();
  }
  platform::EndBySignal(signal);
}

}  // namespace

void RunCommand(int choice) {
  Console& io = console();
  const std::uint64_t revision = STU.revision();
  try {
    if (choice >= 1 && choice < kExit) {
      kCommands[static_cast<std::size_t>(choice - 1)]();
    } else {
      io.out() << "\n\t\tInvalid" << platform::kFullWidthExclamation << "\n";
    }
  } catch (const Interrupted&) {
    io.DropOutput();
    io.out() << "\n\tInterrupted.\n";
  } catch (const std::bad_alloc&) {
    io.out() << (STU.revision() == revision ? kNoMemory : kNoMemoryAfterChanges);
  } catch (const std::length_error&) {  // more than memory could ever hold
    io.out() << (STU.revision() == revision ? kNoMemory : kNoMemoryAfterChanges);
  }
}

void showMenu() {
  console().out() << kMenuBox;
}

void selection() {
  Console& io = console();
  try {
    io.Discard();
    io.out() << "\n\tPRESS ANY KEY TO RETURN TO THE MENU.";
    io.Key();
  } catch (const Interrupted&) {
    io.DropOutput();  // Ctrl-C returns to the menu as a key does
  }
  io.out() << "\n\n";
}

void printBear() {
  const std::string stars =
      std::string(platform::kWhiteStar) + " " + platform::kWhiteStar + " " + platform::kWhiteStar;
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
  try {
    for (;;) {
      int choice = ChooseFromMenu();
      if (choice == kExit) {
        SignalsDeferred deferred;  // leaving anyway
        printBear();
        io.out() << "\n\tThank you! ~~Bye~~\n\n";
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
    io.errors() << "Warning: " << io.ShownInErrors(roster)
                << ": the load was interrupted; the roster is empty.\n";
  } catch (const HangUp& hangUp) {
    platform::EndBySignal(hangUp.signal);  // nothing can be unsaved yet
  }
  return MenuLoop();
}

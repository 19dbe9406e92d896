#include "menu.h"

#include <array>
#include <ostream>
#include <string>

#include "console.h"
#include "find_edit.h"
#include "listing.h"
#include "ordering.h"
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

}  // namespace

void showMenu() {
  console().out() << kMenuBox;
}

void selection() {
  Console& io = console();
  io.Discard();
  io.out() << "\n\tPRESS ANY KEY TO RETURN TO THE MENU.";
  io.Key();
  io.out() << "\n\n";
}

void printBear() {
  const std::string stars = std::string(kWhiteStar) + " " + kWhiteStar + " " + kWhiteStar;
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
      showMenu();
      io.out() << "\n\tPlease choose:";
      io.Discard();
      int choice = ReadChoice();
      if (choice == kExit) {
        printBear();
        io.out() << "\n\tThank you! ~~Bye~~\n\n";
        io.Flush();
        return 0;
      }
      if (choice >= 1 && choice < kExit) {
        kCommands[static_cast<std::size_t>(choice - 1)]();
      } else {
        io.out() << "\n\t\tInvalid" << kFullWidthExclamation << "\n";
      }
      selection();
    }
  } catch (const InputEnded&) {
    io.out() << "\n";
    io.Flush();
    return 0;
  }
}

int RunProgram(const std::string& roster) {
  LoadDefaultData(roster);
  return MenuLoop();
}

// The program's spine: the menu box, the menu loop and its dispatch, the
// pause after each command and the exit banner.
#pragma once

#include <string>

void showMenu();
// The pause after a command: waits for one key (ENTER on a terminal).
void selection();
void printBear();

// Runs the command of menu number choice; after Ctrl-C stopped it, or
// memory ran out, says so.
void RunCommand(int choice);

// Shows the menu, runs the chosen commands and pauses after each until Exit
// (18) or the end of input. At a terminal, an Exit with unsaved changes only
// warns, and a second in a row leaves; startUpWarnings, what the start-up
// wrote on standard error, is written there again under the first menu box.
// Returns the exit status: 0, or 1 when the input of a terminal ended with
// unsaved changes that no recovery file could take.
int MenuLoop(const std::string& startUpWarnings = {});

// The whole program on the bound console: the silent start-up load of
// roster, then the menu loop; at its end, however it comes, the roster's
// file is let go (shared_files.h). Returns the exit status.
int RunProgram(const std::string& roster);

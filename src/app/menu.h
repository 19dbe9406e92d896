// The program's spine: the menu box, the menu loop and its dispatch, the
// pause after each command and the exit banner.
#pragma once

#include <string>

#include "app/session.h"

void showMenu(Session& session);
// The pause after a command: waits for one key (ENTER on a terminal).
void selection(Session& session);
void printBear(Session& session);

// Runs the command of menu number choice; after Ctrl-C stopped it, or
// memory ran out, says so.
void RunCommand(Session& session, int choice);

// Shows the menu, runs the chosen commands and pauses after each until Exit
// or the end of input. At a terminal, an Exit with unsaved changes only
// warns, and a second in a row leaves; startUpWarnings, what the start-up
// wrote on standard error, is written there again under the first menu box.
// Returns the exit status: 0, or 1 when the input of a terminal ended with
// unsaved changes that no recovery file could take.
int MenuLoop(Session& session, const std::string& startUpWarnings = {});

// The whole program on the bound console: the silent start-up load of
// roster, then the menu loop; at its end, however it comes, the roster's
// file is let go (files/shared_files.h). Returns the exit status.
int RunProgram(Session& session, const std::string& roster);

// Dialogue pieces that the commands share.
#pragma once

#include <string_view>

// The red notice that typing 000 returns to the menu.
void ShowNotice();

// Writes question and reads the answer: true for y (or Y); ENTER or any
// other answer is no.
bool AnsweredYes(std::string_view question);

// At a terminal, when the roster has unsaved changes, says that what the
// command is about to do would lose them and asks question: true when the
// command may go on (y, or nothing to lose, or no terminal, where a script
// is not asked).
bool MayLoseUnsavedChanges(const char* question);

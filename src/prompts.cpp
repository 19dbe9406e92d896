/*
 * Both questions and the notice go through the one console(); the roster is only asked whether it
 * has unsaved changes.
 */
#include "prompts.h"

#include <ostream>
#include <string>

#include "console.h"
#include "messages.h"
#include "roster.h"

void ShowNotice() {
  setRedonBlack();
  console().out() << Translated("\n\tNOTICE: Input 000 to Return to the Menu.\n");
  setWhiteonBlack();
}

bool AnsweredYes(std::string_view question) {
  Console& io = console();
  io.out() << question;
  io.Discard();
  // A bare ENTER is settled here as no, before Word is called for an answer.
  if (io.EnterPressed()) return false;
  const std::string answer = io.Word();
  return answer == "y" || answer == "Y";
}

bool MayLoseUnsavedChanges(const char* question) {
  Console& io = console();
  if (!io.inputIsTerminal() || !STU.unsavedChanges()) return true;
  return AnsweredYes(Translated(question));
}

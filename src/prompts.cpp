/*
 * Prints the translated notice between two colour switches, red before, white after.
 */
#include "prompts.h"

#include <ostream>

#include "console.h"
#include "messages.h"

void ShowNotice() {
  setRedonBlack();
  console().out() << Translated("\n\tNOTICE: Input 000 to Return to the Menu.\n");
  setWhiteonBlack();
}

/*
 * Writes one translated console notice between two colour switches.
 */
#include "commands/prompts.h"

#include <ostream>

#include "terminal/console.h"
#include "core/messages.h"

void ShowNotice() {
  setRedonBlack();
  console().out() << Translated("\n\tNOTICE: Input 000 to Return to the Menu.\n");
  // Later output would otherwise stay red.
  setWhiteonBlack();
}

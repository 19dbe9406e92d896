#include "prompts.h"

#include <ostream>

#include "console.h"

void ShowNotice() {
  setRedonBlack();
  console().out() << "\n\tNOTICE: Input 000 to Return to the Menu.\n";
  setWhiteonBlack();
}

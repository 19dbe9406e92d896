/*
 * Checks the data, reads the direction between two discards of console input, reorders the
 * session's roster itself and only then prints the title and the rows.
 */
#include "commands/sort.h"

#include <ostream>

#include "commands/listing.h"
#include "commands/load_save.h"
#include "core/messages.h"
#include "terminal/console.h"

void SortBy(Session& session, const SortKey& key) {
  CheckData(session);
  Console& io = session.console;
  io.out() << Translated(key.intro) << "\n"
           << Translated("\n\tPress ENTER to sort in ASC order, others in DESC order: ");
  io.Discard();
  bool ascending = io.EnterPressedBeforeEnd();
  SortRoster(session.roster, key, ascending);
  io.Discard();
  ShowTitle(session);
  ListAll(session);
}

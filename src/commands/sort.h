// Sorting the roster (menu 7 to 13): one command for each row of the sort
// keys' table (core/sort_keys.h).
#pragma once

#include "app/session.h"
#include "core/sort_keys.h"

// Sorts the roster by key in the direction the user chooses (ENTER
// ascending, anything else or the end of input descending) and lists it in
// its new order.
void SortBy(Session& session, const SortKey& key);

// Listing the roster: every student as a full row (menu 2), or only the
// columns that the user chooses (menu 17).
#pragma once

void ShowData();
void ShowSelectedData();

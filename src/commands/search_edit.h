// Finding and editing students: searching (menu 3), adding (menu 4), the
// find-then-act commands that modify (menu 5) or delete (menu 6) what a
// query found (core/queries.h), and clearing the whole roster (menu 15).
#pragma once

#include "app/session.h"

void Search(Session& session);
void AddStudent(Session& session);
void ModifyStudent(Session& session);
// At a terminal, Delete asks before it removes more than one student at
// once.
void DeleteStudent(Session& session);
// Empties the roster after telling how many students it held. At a terminal
// a roster that holds students and has unsaved changes is emptied only when
// the user says y.
void ClearData(Session& session);

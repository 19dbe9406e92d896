// The Load and Save dialogues: the interactive and the start-up load, the
// load that commands start on an empty roster, and saving. A file's name
// picks its layout: CSV (formats/csv_format.h) for a name ending in .csv, the roster
// file (formats/roster_format.h) for any other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/session.h"

// The column that the CSV file name lacks; nothing when it lacks none, is
// no CSV file by its name, is not a regular file, or cannot be opened.
// Reads only the header.
std::optional<std::string> MissingColumn(const std::string& name);

// The interactive load (menu 1). At a terminal, a roster with unsaved
// changes is replaced only when the user says y. Returns false when the
// user leaves with 000 or keeps the roster.
bool LoadData(Session& session);
// The silent start-up load of name ("stu.txt" unless the command line names
// another). Returns false when it cannot be opened or lacks a column (the
// roster stays); warnings go to standard error only, and are added to
// *warnings too when it is given.
bool LoadDefaultData(Session& session, const std::string& name = "stu.txt",
                     std::string* warnings = nullptr);
// Starts the interactive load when the roster is empty.
void CheckData(Session& session);
// Saves the roster (menu 16). Returns true when the file was written; a
// save that fails says why on standard error.
bool SaveDataToFile(Session& session);

// Writes question and reads the answer: true for y (or Y); ENTER or any
// other answer is no.
bool AnsweredYes(Session& session, std::string_view question);
// At a terminal, when the roster has unsaved changes, says that what the
// command is about to do would lose them and asks question: true when the
// command may go on (y, or nothing to lose, or no terminal, where a script
// is not asked).
bool MayLoseUnsavedChanges(Session& session, const char* question);

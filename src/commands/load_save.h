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

// The interactive load (menu 1). Returns false when the user leaves with 000.
bool LoadData(Session& session);
// The silent start-up load of name ("stu.txt" unless the command line names
// another). Returns false when it cannot be opened or lacks a column (the
// roster stays); warnings go to standard error only.
bool LoadDefaultData(Session& session, const std::string& name = "stu.txt");
// Starts the interactive load when the roster is empty.
void CheckData(Session& session);
// Saves the roster (menu 16). Returns true when the file was written.
bool SaveDataToFile(Session& session);

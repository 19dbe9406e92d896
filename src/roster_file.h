// The Load and Save dialogues: the interactive and the start-up load, the
// load that commands start on an empty roster, and saving. A file's name
// picks its layout: CSV (csv_format.h) for a name ending in .csv, the roster
// file (roster_format.h) for any other.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// True when name ends in .csv, in any letter case.
bool IsCsvName(std::string_view name);
// The column that the CSV file name lacks; nothing when it lacks none, is
// no CSV file by its name, is not a regular file, or cannot be opened.
// Reads only the header.
std::optional<std::string> MissingColumn(const std::string& name);

// The interactive load (menu 1). Returns false when the user leaves with 000.
bool LoadData();
// The silent start-up load of name ("stu.txt" unless the command line names
// another). Returns false when it cannot be opened or lacks a column (the
// roster stays); warnings go to standard error only.
bool LoadDefaultData(const std::string& name = "stu.txt");
// Starts the interactive load when the roster is empty.
void CheckData();
// Saves the roster (menu 16). Returns true when the file was written.
bool SaveDataToFile();

// Writes the roster, as Save would, to a new recovery file named after the
// file the roster was last loaded from or saved to: NAME.save, or
// stukel.save in the working folder when it came from no file (or NAME's
// folder takes no new file). An existing file is never written over: the
// next free name of NAME.save.1, NAME.save.2, ... is taken. A roster that
// came from a CSV file, or holds values that a roster file cannot, is
// written as CSV, with .csv added to the name. It is readable by no one who
// may not read the roster's file. Returns the name; nothing when no file
// could be written.
std::optional<std::string> WriteRecoveryFile();
// The newest recovery file of the roster file name (NAME.save, NAME.save.N,
// each perhaps with .csv added) that is a regular file of the user's own,
// when one exists; others, when given, is set to how many more there are.
std::optional<std::string> FindRecoveryFile(const std::string& name, std::size_t* others = nullptr);

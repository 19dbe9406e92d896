// The Load and Save dialogues: the interactive and the start-up load, the
// load that commands start on an empty roster, and saving. The file layout
// itself is in roster_format.h.
#pragma once

#include <string>

// The interactive load (menu 1). Returns false when the user leaves with 000.
bool LoadData();
// The silent start-up load of name ("stu.txt" unless the command line names
// another). Returns false when it cannot be opened; warnings go to standard
// error only.
bool LoadDefaultData(const std::string& name = "stu.txt");
// Starts the interactive load when the roster is empty.
void CheckData();
// Saves the roster (menu 16). Returns true when the file was written.
bool SaveDataToFile();

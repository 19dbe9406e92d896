// Line editing at a terminal's prompts: libedit, where the program is built
// with it (Windows consoles edit lines themselves). Left and Right, Home and
// End, Backspace and Delete move and delete whole characters; Up and Down
// bring back the answers given earlier in this run.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "terminal/console.h"

// The editor for the process's own standard streams: one when input and
// output are both terminals and the program is built with libedit, none
// otherwise; input is then read as it comes.
std::unique_ptr<LineEditor> TerminalLineEditor();

// The prompt line as an editor draws it, starting at the first column: tabs
// expanded to the next multiple of 8 columns, and escape sequences (the
// colours) between two ignore characters, which tell the editor that they
// take no columns.
std::string EditorPrompt(std::string_view line, char ignore);

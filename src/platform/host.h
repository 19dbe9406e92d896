// Who runs the program, on which host, and which processes live there: what
// a lock file names to tell others who holds a file, and what tells that a
// lock's process is gone. Texts are as the system's other texts reach the
// program: bytes as the system keeps them on POSIX, the console's code page
// on Windows.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// This process's id.
int ProcessId();
// Whether a process of that id runs on this host, whoever's it is; false
// for an id that can name no process (0 and below).
bool ProcessIsAlive(int processId);

// What tells this process apart from any other that had, has or will have
// its id on this host: on Linux the boot's id, the process id namespace and
// the process's start time; on Windows the process's creation time; empty
// where the system tells nothing beyond the id. Text without commas,
// semicolons, backslashes or colons.
std::string ProcessMark();
// Whether the process of that id, whose ProcessMark was mark, still runs:
// Gone when it has ended, or its id now names another process (its start
// time differs, or the host has started anew since); Unknown when this
// process cannot tell, as for a process of another id namespace (a
// container, a sandbox) or a mark of another kind.
enum class ProcessLife { Running, Gone, Unknown };
ProcessLife LifeOfProcess(int processId, std::string_view mark);

// Fills data with bytes that no one can guess, from the system's source of
// randomness; false when it gives none.
bool RandomBytes(void* data, std::size_t size);

// The login name of the user who runs the program: POSIX the name of the
// real user id's entry in the user database (its number when it has none),
// Windows the account name.
std::string LoginName();
// The user's full name where the system knows one: POSIX the first field of
// the user database entry's comment (GECOS), Windows the account's display
// name. Empty otherwise.
std::string UserFullName();
// The host's name, as the network knows it.
std::string HostName();

// A text of the system's, as the calls above give it, in UTF-8; and a text
// in UTF-8 as the system's: a lock file holds UTF-8, as the office suites
// write it. POSIX texts are taken as they are (the terminals the program
// serves take UTF-8); Windows converts from and to the console's code page.
std::string Utf8FromSystemText(std::string_view text);
std::string SystemTextFromUtf8(std::string_view text);

// The moment when (seconds since 1970) broken down in the local time zone,
// as localtime_r and localtime_s break it down; nothing when the system
// cannot.
std::optional<std::tm> LocalTime(std::time_t when);

}  // namespace platform

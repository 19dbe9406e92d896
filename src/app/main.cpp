// Students Kel: an interactive console program that keeps a roster of
// students. Binds the console layer to the process's standard streams and
// does what the command line asks for on it.
#include <cstdlib>
#include <iostream>

#include "app/command_line.h"
#include "app/session.h"
#include "core/collation.h"
#include "core/interrupt.h"
#include "core/messages.h"
#include "platform/arguments.h"
#include "platform/collation.h"
#include "platform/language.h"
#include "terminal/console.h"
#include "terminal/line_editor.h"
#include "terminal/progress_line.h"
#include "terminal/system_streams.h"

int main(int argc, char** argv) {
  // The console layer reads and writes the streams' buffers itself; C stdio
  // is not used but by the line editor, which flushes its own writes, so the
  // streams need not stay in step with it.
  std::ios::sync_with_stdio(false);
  Speak(LanguageAsked(EnvironmentLocale()), platform::TerminalText);
  // Only named here: the collation itself is opened by the first sort that
  // needs it.
  UseCollation({CollationAsked(EnvironmentCollation()), platform::TerminalEncoding()});
  InstallSignalHandlers();
  SystemStreams streams;
  Console terminal(std::cin, std::cout, TerminalOptions(), TerminalLineEditor());
  Session session(terminal, TerminalProgressTiming());
  int status = RunCommandLine(session, platform::ProgramArguments(argc, argv));
  SignalsDeferred deferred;
  terminal.Finish();
  std::cout.flush();
  std::cerr.flush();
  // Ends without destroying the roster: freeing millions of records one by
  // one would only keep the user waiting; the system takes the memory back.
  std::_Exit(status);
}

// The console layer: every read from and write to the terminal goes through
// here. It reads answers the way the dialogue rules say (word, character,
// number, integer, line, look), discards pending input by the "begun line"
// rule, flushes output before every read, writes colours only to a real
// terminal, and there shows control characters of data instead of sending
// them. On a terminal a line editor may compose each line of input. It is
// bound to std::cin/std::cout in main and to string streams in tests and
// fuzzers.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"
#include "platform/terminal.h"

// Thrown by a read that needs a character after standard input has ended.
// The menu loop catches it and ends the program: nothing half-entered is kept.
struct InputEnded {};

using platform::Colour;

// Composes lines of input at a terminal, with the prompt in front of them:
// the user edits a line before the program reads any of it.
class LineEditor {
 public:
  virtual ~LineEditor() = default;
  // Shows prompt, the text of the prompt's line so far (colour sequences
  // included), and returns the line the user enters without its line end;
  // nothing at the end of input.
  virtual std::optional<std::string> ReadLine(std::string_view prompt) = 0;
};

class Console {
 public:
  struct Options {
    bool inputIsTerminal = false;  // type-ahead is dropped only on a terminal
    bool colour = false;           // escape sequences / console attributes
    // Control characters from data and answers, on standard output and on
    // standard error: shown on a terminal, written as they are elsewhere.
    ControlBytes controls = ControlBytes::Written;
    ControlBytes errorControls = ControlBytes::Written;
    bool outputIsTerminal = false;  // output not yet shown is dropped after Ctrl-C
    // Long work may show how far it has come on standard error
    // (terminal/progress_line.h): a terminal.
    bool progress = false;
  };

  // With an editor, input comes a line at a time from it instead of from in;
  // output holds back its last unfinished line, which the editor shows as
  // the prompt when it waits.
  Console(std::istream& in, std::ostream& out, Options options,
          std::unique_ptr<LineEditor> editor = nullptr);
  Console(std::istream& in, std::ostream& out) : Console(in, out, Options{}) {}
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  std::ostream& out() { return *out_; }
  // Where messages go that must not mix with the dialogue: standard error
  // unless bound elsewhere.
  std::ostream& errors() { return *errors_; }
  void BindErrors(std::ostream& errors) { errors_ = &errors; }
  // Writes text to errors() at once, without waiting for a terminal or a
  // pipe that does not read: what cannot be written at once is dropped. For
  // the last words of a program that must end.
  void ErrorsWithoutWaiting(std::string_view text);
  void SetColour(Colour colour);
  // Writes out everything that output holds.
  void Flush();
  // Writes out what output holds before a read: with an editor, the
  // unfinished last line stays held for the editor to draw as the prompt.
  void FlushBeforeRead();
  // Writes out what output holds, the terminal left in its own colours:
  // the last words of the program.
  void Finish();
  // Drops what output holds and has not written yet, and what a terminal
  // has been given and not shown yet: after Ctrl-C stopped a command, what
  // it was writing is not wanted.
  void DropOutput();
  // When a write failed (a signal stopped it, its reader has gone), drops
  // what output holds and clears its failure, so that a later write (or a
  // flush of standard error, which flushes standard output first) neither
  // throws nor waits for it. What the terminal was given is left alone.
  void AbandonFailedOutput();
  // After a write that a safe point stopped: output takes writing again,
  // and what the terminal was given stays to be shown.
  void ResumeOutput() { out_->clear(); }

  // Whether input comes from a terminal, where its end is the user's (or
  // the terminal's: a hang-up is noted when the input ends for it).
  bool inputIsTerminal() const { return options_.inputIsTerminal; }

  // A line of progress on errors() was just erased, on the way out of a
  // command that Ctrl-C may have stopped: should its output be dropped
  // before the next read, the drop would take the erase along, and erase
  // (for a row alone) erases again after it.
  void EraseAgainAfterDrop(std::string (*erase)(std::ostream& errors, std::size_t rowsAbove)) {
    eraseAgain_ = erase;
  }

  // Whether a line of progress may be drawn on errors() now: they reach a
  // terminal, where the cursor stands at the start of a line. It does before
  // anything is read, and after an answer typed at the terminal, which
  // echoed its line end (the output written since ends its lines); where
  // output goes elsewhere, that terminal shows only whole lines. After an
  // answer that was not echoed (piped in, or the end of input), a prompt
  // may hold the cursor.
  bool ProgressShows() const {
    return options_.progress && (!options_.outputIsTerminal || cursorAtLineStart_);
  }
  // The columns of the terminal of standard error; 80 where it does not tell.
  std::size_t ErrorColumns() const;

  // How data and answers are written to out() and to errors().
  ControlBytes controls() const { return options_.controls; }
  // Text from data or from an answer as it may be written to out() or to
  // errors(): its control characters shown when that goes to a terminal.
  std::string Shown(std::string_view text) const { return ShownAs(text, options_.controls); }
  std::string ShownInErrors(std::string_view text) const {
    return ShownAs(text, options_.errorControls);
  }

  // Each read below flushes output first; with an editor, the unfinished
  // last line is left for the editor to draw. Unless stated otherwise, a read
  // that needs a character after the end of input throws InputEnded; a last
  // line without a line end is still a complete answer. A read, and a write
  // that waits, is a safe point (core/interrupt.h): after Ctrl-C it throws
  // Interrupted, after a hang-up HangUp.

  // Skips white space (empty lines too), then takes up to the next white space.
  std::string Word();
  // Skips white space, then takes one character.
  char Character();
  // Takes the characters of the begun line up to the next white space,
  // which stays unread, skipping none before them: the rest of a word whose
  // first character was read.
  std::string RestOfWord();
  // Skips white space, then the longest start that forms a decimal number.
  // Empty when no number starts there or it is out of a double's range.
  std::optional<double> Number();
  // Skips white space, then an optionally signed decimal integer that fits
  // 32 bits; empty otherwise.
  std::optional<int> Integer();
  // The rest of the line, at most 1023 characters kept; the line end is
  // taken and not stored, the rest of a longer line is dropped.
  std::string Line();
  // Takes one character as it comes, white space included (the pause).
  char Key();
  // Looks at the next character without taking it; true when it is the line
  // end, that is ENTER on an empty answer.
  bool EnterPressed();
  // As EnterPressed, but the end of input answers "not ENTER" instead of
  // ending the program: for the questions whose answer at the end of input
  // is fixed.
  bool EnterPressedBeforeEnd();
  // Drops the rest of a begun line (never waits, never ends the program),
  // and on a terminal whatever was typed ahead.
  void Discard();

  static constexpr std::size_t kLineLimit = 1023;

 private:
  static constexpr int kEnd = -1;
  class HeldLineBuffer;

  static std::string ShownAs(std::string_view text, ControlBytes controls);
  bool Fill();             // puts the next input in lookahead_; false at the end
  int Peek();              // next character or kEnd; marks the line begun
  int Take();              // takes the next character or kEnd
  void PutBack(char c);    // undoes a Take within the current line
  int SkipSpaceOrThrow();  // next non-blank character, or InputEnded
  // Notes the signal that ended the input of a terminal, if one did, for the
  // safe point that follows.
  void NoteWhyInputEnded();

  std::istream& in_;
  std::unique_ptr<LineEditor> editor_;
  std::unique_ptr<HeldLineBuffer> held_;  // output's buffer while there is an editor
  std::unique_ptr<std::ostream> heldOut_;
  std::ostream* out_;
  std::ostream* errors_;
  Options options_;
  std::string lookahead_;  // characters taken from the input but not yet read; back() is next
  bool begun_ = false;     // a character of the current line has been read or looked at
  bool ended_ = false;     // the stream has ended; it is not asked again
  // The last input came from a terminal, which echoed it up to its line end
  // (or nothing was read yet).
  bool cursorAtLineStart_ = true;
  std::string (*eraseAgain_)(std::ostream&, std::size_t) = nullptr;  // EraseAgainAfterDrop
};

// Options for the process's own standard streams: terminal checks and the
// NO_COLOR convention.
Console::Options TerminalOptions();

// The three console colours of the program; bright white on black is its
// normal colour, set back after every coloured piece.
void setRedonBlack(Console& io);
void setGreenonBlack(Console& io);
void setWhiteonBlack(Console& io);

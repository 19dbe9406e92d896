// Listing the roster: every student as a full row (menu 2), or only the
// columns that the user chooses (menu 17); and the one listing writer that
// every command lists students with, under the header row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/session.h"
#include "core/progress.h"
#include "core/roster.h"
#include "core/student.h"
#include "core/work_pool.h"

// The green header row of a full listing.
void ShowTitle(Session& session);
// The red notice that typing 000 returns to the menu.
void ShowNotice(Session& session);

// Listing rows are written out in pieces of about this many bytes.
inline constexpr std::size_t kListingChunk = 1 << 16;
// Rosters from this size on have their rows formatted on every core, in
// pieces of half as many rows.
inline constexpr std::size_t kListInParallelFrom = 1 << 14;

// Writes listing rows on the session's console, in large pieces, control
// characters as the console writes data. A progress line on standard error
// goes before rows are written, and every write is a safe point
// (core/interrupt.h): a long listing stops soon after Ctrl-C.
class ListingWriter {
 public:
  explicit ListingWriter(Session& session) : session_(session) {}
  // Appends stu's row; the rows held are written once they are many.
  void Add(const StudentView& stu) {
    AppendListingRow(rows_, stu, session_.console.controls());
    if (rows_.size() >= kListingChunk) Flush();
  }
  // Writes the rows held.
  void Flush() {
    Write(rows_);
    rows_.clear();
  }
  // Writes rows formatted elsewhere, after the rows held.
  void Write(std::string_view rows);

 private:
  Session& session_;
  TextBuffer rows_;
};

// Lists the students of the roster that keep keeps; the students walked
// count on the long work at hand. A large roster is walked on every core
// (keep is called on any thread), the rows written in order.
template <typename Keep>
void ListWhere(Session& session, Keep keep) {
  constexpr std::size_t kPiece = 1 << 15;  // students
  const Roster& students = session.roster;
  const ControlBytes controls = session.console.controls();
  ListingWriter writer(session);
  FormatInPieces(
      students.size(), kPiece,
      [&](TextBuffer& rows, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          const StudentView stu = students[i];
          if (keep(stu)) AppendListingRow(rows, stu, controls);
        }
      },
      [&](std::string_view rows, std::size_t walked) {
        writer.Write(rows);
        ProgressAdd(walked);
      });
}

// Lists every student of the roster; a roster of inParallelFrom students or
// more has its rows formatted on every core (tests make it small).
void ListAll(Session& session, std::size_t inParallelFrom = kListInParallelFrom);

void ShowData(Session& session);
void ShowSelectedData(Session& session);

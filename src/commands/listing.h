// Listing the roster: every student as a full row (menu 2), or only the
// columns that the user chooses (menu 17); and the one listing writer that
// every command lists students with, under the header row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/session.h"
#include "core/progress.h"
#include "core/student.h"

// The green header row of a full listing.
void ShowTitle(Session& session);
// The red notice that typing 000 returns to the menu.
void ShowNotice(Session& session);

// Listing rows are written out in pieces of about this many bytes.
inline constexpr std::size_t kListingChunk = 1 << 16;
// Rosters from this size on have their rows formatted on two threads.
inline constexpr std::size_t kListInTwoFrom = 1 << 14;

// Writes listing rows on the session's console, in large pieces, control
// characters as the console writes data. A progress line on standard error
// goes before rows are written, and every write is a safe point
// (core/interrupt.h): a long listing stops soon after Ctrl-C.
class ListingWriter {
 public:
  explicit ListingWriter(Session& session) : session_(session) {
    rows_.reserve(kListingChunk + 1024);
  }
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
  std::string rows_;
};

// Lists the students of the roster that keep keeps; the students walked
// count on the long work at hand.
template <typename Keep>
void ListWhere(Session& session, Keep keep) {
  ListingWriter writer(session);
  std::size_t walked = 0;
  for (const StudentView& stu : session.roster) {
    if (++walked % kProgressPiece == 0) ProgressAdd(kProgressPiece);
    if (keep(stu)) writer.Add(stu);
  }
  writer.Flush();
}

// Lists every student of the roster; a roster of inTwoFrom students or more
// has its rows formatted on two threads (tests make it small).
void ListAll(Session& session, std::size_t inTwoFrom = kListInTwoFrom);

void ShowData(Session& session);
void ShowSelectedData(Session& session);

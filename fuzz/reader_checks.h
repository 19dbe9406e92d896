// Checks that the two reader fuzz targets share: feeding bytes in pieces as
// a file arrives in blocks, and comparing the students two reads gave.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/roster.h"
#include "core/text.h"

// Feeds reader the bytes in pieces of 1 to 17 bytes, their sizes drawn from
// seed, then finishes it.
template <typename Reader>
void FeedInPieces(Reader& reader, std::string_view bytes, unsigned seed) {
  for (std::size_t at = 0; at < bytes.size();) {
    seed = seed * 1103515245u + 12345u;
    std::size_t piece = 1 + (seed >> 16) % 17;
    reader.Feed(bytes.substr(at, piece));
    at += piece;
  }
  reader.Finish();
}

// The same students in the same order. Scores are written with six
// significant digits, so they compare as written; genders compare as
// gender() gives them (as they read back).
inline bool SameRecords(const Roster& a, const Roster& b, char (*gender)(char)) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const StudentView x = a[i], y = b[i];
    if (x.getNo() != y.getNo() || x.getName() != y.getName() ||
        gender(x.getGender()) != gender(y.getGender()) || x.getPhone() != y.getPhone() ||
        x.getWechat() != y.getWechat() || x.getDormitory() != y.getDormitory() ||
        FormatScore(x.getScore()) != FormatScore(y.getScore())) {
      return false;
    }
  }
  return true;
}

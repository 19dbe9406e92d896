// The CSV reader over arbitrary bytes. The first byte seeds the sizes of the
// pieces that the rest is fed in, as a file arrives in blocks. Checks: the
// pieces change nothing, no value holds a line break, every score is
// finite, and what the reader read is written and read back as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "formats/csv_format.h"
#include "reader_checks.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "csv reader: %s\n", what);
  std::abort();
}

// The gender as it reads back: a lower-case m or f is taken for the word.
char ReadBack(char gender) {
  return gender == 'm' ? 'M' : gender == 'f' ? 'F' : gender;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  unsigned seed = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::string> warnings;
  const char* missing = nullptr;
  const Roster whole = ReadCsv(bytes, &warnings, &missing);

  Roster pieced;
  CsvReader reader(pieced);
  FeedInPieces(reader, bytes, seed);
  Require(SameRecords(whole, pieced, ReadBack), "reading in pieces gives other records");
  Require(reader.warnings() == warnings, "reading in pieces gives other warnings");
  Require(reader.missingColumn() == missing, "reading in pieces finds another column missing");
  Require(missing == nullptr || whole.empty(), "students read from a header without a column");
  Require(warnings.size() <= 1, "reading went on after a warning");

  for (const StudentView& stu : whole) {
    Require(std::isfinite(stu.getScore()), "a score is not finite");
    Require(!HasLineBreak(stu.getNo()) && !HasLineBreak(stu.getName()) &&
                !HasLineBreak(stu.getPhone()) && !HasLineBreak(stu.getWechat()) &&
                !HasLineBreak(stu.getDormitory()),
            "a value holds a line break");
  }

  std::string written;
  AppendCsvHeader(written);
  for (const StudentView& stu : whole) AppendCsvRecord(written, stu);
  std::vector<std::string> again;
  Require(SameRecords(ReadCsv(written, &again), whole, ReadBack),
          "written records read back otherwise");
  Require(again.empty(), "a written roster reads back with warnings");
  return 0;
}

// The roster file reader over arbitrary bytes. The first byte seeds the sizes
// of the pieces that the rest is fed in, as a file arrives in blocks. Checks:
// the pieces change nothing, a file read in two parts at once reads the same,
// every record is complete with a finite score, and a roster that can be
// saved reads back as it was written.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "formats/roster_format.h"
#include "reader_checks.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "roster reader: %s\n", what);
  std::abort();
}

char AsItIs(char gender) {
  return gender;
}

std::string scratchFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A file in memory where there is one: every input is written to it.
  std::string pattern = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : "/tmp") +
                        "/stukel-fuzz-reader-XXXXXX";
  int descriptor = ::mkstemp(pattern.data());
  Require(descriptor >= 0, "no scratch file");
  ::close(descriptor);
  scratchFile = pattern;
  std::atexit([] { std::remove(scratchFile.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  unsigned seed = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::string> warnings;
  const Roster whole = ReadRoster(bytes, &warnings);

  Roster pieced;
  RosterReader reader(pieced);
  FeedInPieces(reader, bytes, seed);
  Require(SameRecords(whole, pieced, AsItIs), "reading in pieces gives other records");
  Require(reader.warnings() == warnings, "reading in pieces gives other warnings");

  // A file and a thread for each input would slow the search down eightfold:
  // one input in eight (by its first byte) is also read as a file in two parts.
  if (data[0] % 8 == 0) {
    std::ofstream(scratchFile, std::ios::binary | std::ios::trunc) << bytes;
    std::optional<LoadedRoster> inTwo = ReadRosterFile(scratchFile, 0);
    Require(inTwo.has_value(), "the scratch file cannot be read");
    Require(SameRecords(inTwo->students, whole, AsItIs),
            "reading in two parts gives other records");
    Require(inTwo->warnings == warnings, "reading in two parts gives other warnings");
  }

  bool savable = true;
  for (const StudentView& stu : whole) {
    Require(std::isfinite(stu.getScore()), "a score is not finite");
    Require(!stu.getNo().empty() && !stu.getName().empty() && !stu.getPhone().empty() &&
                !stu.getWechat().empty() && !stu.getDormitory().empty(),
            "a record has an empty field");
    savable = savable && !HasUnsavableValue(stu);
  }
  if (!savable) return 0;

  std::string written;
  AppendRosterHeader(written);
  for (const StudentView& stu : whole) AppendRosterRecord(written, stu);
  std::vector<std::string> again;
  Require(SameRecords(ReadRoster(written, &again), whole, AsItIs),
          "written records read back otherwise");
  Require(again.empty(), "a written roster reads back with warnings");
  return 0;
}

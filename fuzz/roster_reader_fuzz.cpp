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

#include "roster_format.h"
#include "text.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "roster reader: %s\n", what);
  std::abort();
}

bool SameRecords(const Roster& a, const Roster& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Scores are written with six significant digits, so they compare as
    // written.
    const StudentView x = a[i], y = b[i];
    if (x.getNo() != y.getNo() || x.getName() != y.getName() || x.getGender() != y.getGender() ||
        x.getPhone() != y.getPhone() || x.getWechat() != y.getWechat() ||
        x.getDormitory() != y.getDormitory() ||
        FormatScore(x.getScore()) != FormatScore(y.getScore())) {
      return false;
    }
  }
  return true;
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
  for (std::size_t at = 0; at < bytes.size();) {
    seed = seed * 1103515245u + 12345u;
    std::size_t piece = 1 + (seed >> 16) % 17;
    reader.Feed(bytes.substr(at, piece));
    at += piece;
  }
  reader.Finish();
  Require(SameRecords(whole, pieced), "reading in pieces gives other records");
  Require(reader.warnings() == warnings, "reading in pieces gives other warnings");

  // A file and a thread for each input would slow the search down eightfold:
  // one input in eight (by its first byte) is also read as a file in two parts.
  if (data[0] % 8 == 0) {
    std::ofstream(scratchFile, std::ios::binary | std::ios::trunc) << bytes;
    std::optional<LoadedRoster> inTwo = ReadRosterFile(scratchFile, 0);
    Require(inTwo.has_value(), "the scratch file cannot be read");
    Require(SameRecords(inTwo->students, whole), "reading in two parts gives other records");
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
  Require(SameRecords(ReadRoster(written, &again), whole), "written records read back otherwise");
  Require(again.empty(), "a written roster reads back with warnings");
  return 0;
}

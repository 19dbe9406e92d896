// The roster file reader over arbitrary bytes. The first byte seeds the sizes
// of the pieces that the rest is fed in, as a file arrives in blocks. Checks:
// the pieces change nothing, every record is complete with a finite score,
// and a roster that can be saved reads back as it was written.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "roster_file.h"
#include "text.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "roster reader: %s\n", what);
  std::abort();
}

bool SameRecords(const std::vector<Student>& a, const std::vector<Student>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Scores are written with six significant digits, so they compare as
    // written.
    if (a[i].getNo() != b[i].getNo() || a[i].getName() != b[i].getName() ||
        a[i].getGender() != b[i].getGender() || a[i].getPhone() != b[i].getPhone() ||
        a[i].getWechat() != b[i].getWechat() || a[i].getDormitory() != b[i].getDormitory() ||
        FormatScore(a[i].getScore()) != FormatScore(b[i].getScore())) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  unsigned seed = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::string> warnings;
  const std::vector<Student> whole = ReadRoster(bytes, &warnings);

  std::vector<Student> pieced;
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

  bool savable = true;
  for (const Student& stu : whole) {
    Require(std::isfinite(stu.getScore()), "a score is not finite");
    Require(!stu.getNo().empty() && !stu.getName().empty() && !stu.getPhone().empty() &&
                !stu.getWechat().empty() && !stu.getDormitory().empty(),
            "a record has an empty field");
    savable = savable && !HasUnsavableValue(stu);
  }
  if (!savable) return 0;

  std::string written;
  AppendRosterHeader(written);
  for (const Student& stu : whole) AppendRosterRecord(written, stu);
  std::vector<std::string> again;
  Require(SameRecords(ReadRoster(written, &again), whole), "written records read back otherwise");
  Require(again.empty(), "a written roster reads back with warnings");
  return 0;
}

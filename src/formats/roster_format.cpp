#include "formats/roster_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <stop_token>
#include <utility>

#include "core/interrupt.h"
#include "core/progress.h"
#include "core/work_pool.h"
#include "formats/input_file.h"
#include "platform/files.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// White space as the reader sees it, looked up rather than compared.
constexpr std::array<bool, 256> kSpaceTable = [] {
  std::array<bool, 256> table{};
  for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool Space(char c) {
  return kSpaceTable[static_cast<unsigned char>(c)];
}

// The white space among the 16 bytes at p, one bit per byte (bit 0 for p[0]):
// blanks, and the controls from tab to CR. Other control characters are
// field characters.
std::uint32_t SpaceBits(const char* p) {
#ifdef __SSE2__
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
  // Tab to CR are 9 to 13: less than 5 above tab, as unsigned bytes.
  const __m128i aboveTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(aboveTab, _mm_set1_epi8(4)), aboveTab);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(blank, control)));
#else
  std::uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint32_t>(Space(p[i])) << i;
  return bits;
#endif
}

// The first white space at or after p, or end: the end of a field.
const char* FieldEnd(const char* p, const char* end) {
  for (; end - p >= 16; p += 16) {
    if (std::uint32_t space = SpaceBits(p)) return p + std::countr_zero(space);
  }
  while (p < end && !Space(*p)) ++p;
  return p;
}

}  // namespace

// Where the white space is in a piece of a file, worked out for 64 bytes at
// a time and kept while the reader walks through them: finding where fields
// start and end then takes a few bit operations each.
class SpaceMap {
 public:
  explicit SpaceMap(const char* end) : end_(end) {}

  // The first byte at or after p that is not white space, or end.
  const char* NextNonSpace(const char* p) { return Find<false>(p); }
  // The first white space at or after p, or end.
  const char* NextSpace(const char* p) { return Find<true>(p); }

 private:
  template <bool kSpace>
  const char* Find(const char* p) {
    for (;;) {
      if (p < base_ || p - base_ >= 64) Map(p);
      std::uint64_t wanted = (kSpace ? spaces_ : ~spaces_) & (~std::uint64_t{0} << (p - base_));
      if (wanted != 0) return base_ + std::countr_zero(wanted);
      p = base_ + 64;
      if (p >= end_) return end_;
    }
  }

  // Maps the 64 bytes from p on. Bytes past the end count as white space,
  // so that a search for either kind stops at the end.
  void Map(const char* p) {
    base_ = p;
    if (end_ - p >= 64) {
      spaces_ = 0;
      for (int k = 0; k < 4; ++k) spaces_ |= std::uint64_t{SpaceBits(p + 16 * k)} << (16 * k);
      return;
    }
    spaces_ = ~std::uint64_t{0};
    for (std::ptrdiff_t k = 0; k < end_ - p; ++k) {
      if (!Space(p[k])) spaces_ &= ~(std::uint64_t{1} << k);
    }
  }

  const char* base_ = nullptr;
  const char* end_;
  std::uint64_t spaces_ = 0;  // bit k: base_[k] is white space
};

RosterReader::RosterReader(Roster& into, Start start)
    : students_(into), phase_(start == Start::AtHeader ? Phase::Header : Phase::Fields) {}

void RosterReader::Feed(std::string_view bytes) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  if (phase_ == Phase::Header) {
    const void* lineEnd = std::memchr(data, '\n', size);
    if (lineEnd == nullptr) return;
    i = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - data) + 1;
    line_ = 2;
    phase_ = Phase::Fields;
  }
  if (phase_ == Phase::BadScore) {
    GatherBadScore(bytes);
    return;
  }
  SpaceMap spaces(data + size);
  // The lines of whole records are counted in one go, from here up to where
  // the reading field by field begins or the piece ends.
  const char* uncounted = nullptr;
  while (i < size && phase_ == Phase::Fields) {
    if (field_ == 0 && !inToken_) {
      if (uncounted == nullptr) uncounted = data + i;
      std::size_t used = ReadWholeRecord(data + i, data + size, spaces);
      if (used > 0) {
        i += used;
        continue;
      }
    }
    if (uncounted != nullptr) {
      line_ += static_cast<std::size_t>(std::count(uncounted, data + i, '\n'));
      uncounted = nullptr;
    }
    if (field_ == 6 && (inToken_ || !Space(data[i]))) {
      i = FeedScore(bytes, i);
      continue;
    }
    if (!inToken_) {
      char c = data[i];
      if (Space(c)) {
        if (c == '\n') ++line_;
        ++i;
        continue;
      }
      if (field_ == 0) recordLine_ = line_;
      // An ASCII gender is exactly one byte, and what follows it begins the
      // next field; any other gender is read as a field of its own.
      if (field_ == 2 && static_cast<unsigned char>(c) < 0x80) {
        gender_ = c;
        ++i;
        field_ = 3;
        continue;
      }
    }
    std::size_t start = i;
    while (i < size && !Space(data[i])) ++i;
    if (i == size) {  // the field may go on in the next piece
      token_.append(data + start, i - start);
      inToken_ = true;
      return;
    }
    if (inToken_) {
      token_.append(data + start, i - start);
      inToken_ = false;
      EndField(std::move(token_));
      token_.clear();
    } else {
      EndField(std::string(data + start, i - start));
    }
  }
  if (uncounted != nullptr) {
    line_ += static_cast<std::size_t>(std::count(uncounted, data + i, '\n'));
  }
}

namespace {

// Converts a score written the plain way ("90", "85.5", "-1e3"); false for
// anything that needs the careful reading (a sign +, text after the number,
// a value out of range).
bool ReadPlainScore(const char* begin, const char* end, double& score) {
  // Digits with at most one point and at most 15 of them in all: the value
  // is that integer divided by a power of ten, and both are exact doubles,
  // so the division gives the correctly rounded score (as from_chars would).
  constexpr double kPowersOfTen[] = {1,   10,  100,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::uint64_t digits = 0;
  int count = 0, decimals = -1;
  const char* p = begin;
  for (; p < end && count <= 15; ++p) {
    if (*p >= '0' && *p <= '9') {
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
      ++count;
      if (decimals >= 0) ++decimals;
    } else if (*p == '.' && decimals < 0) {
      decimals = 0;
    } else {
      break;
    }
  }
  if (p == end && count > 0 && count <= 15) {
    score = static_cast<double>(digits) / kPowersOfTen[decimals < 0 ? 0 : decimals];
    return true;
  }
  auto plain = [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
  };
  if (!((*begin >= '0' && *begin <= '9') || *begin == '-' || *begin == '.')) return false;
  for (const char* q = begin; q < end; ++q) {
    if (!plain(*q)) return false;
  }
  auto [stop, error] = std::from_chars(begin, end, score);
  return error == std::errc() && stop == end;
}

}  // namespace

// Reads a record that lies whole within [begin, end), the common case, in one
// go (its lines are counted by the caller). Returns the bytes used, or 0 to leave the record to the
// reading field by field (it goes on in the next piece, or its score needs a closer look).
std::size_t RosterReader::ReadWholeRecord(const char* begin, const char* end, SpaceMap& spaces) {
  const char* p = begin;
  // Where each text begins and ends; left unset until read (and the
  // gender's never is), since clearing them costs more than a record's
  // whole reading elsewhere.
  const char* text[6];
  const char* textEnd[6];
  char gender = 0;
  for (int field = 0; field < 7; ++field) {
    p = spaces.NextNonSpace(p);
    if (p == end) return 0;
    if (field == 2) {
      // A gender that is not ASCII is a whole character: the careful reading.
      if (static_cast<unsigned char>(*p) >= 0x80) return 0;
      gender = *p++;
      continue;
    }
    const char* start = p;
    p = spaces.NextSpace(p);
    if (p == end) return 0;
    if (field < 6) {
      text[field] = start;
      textEnd[field] = p;
      continue;
    }
    double score;
    if (!ReadPlainScore(start, p, score)) return 0;
    auto view = [&](int k) {
      return std::string_view(text[k], static_cast<std::size_t>(textEnd[k] - text[k]));
    };
    const StudentView stu(view(0), view(1), gender, view(3), view(4), view(5), score);
    // The texts can be read ahead while the piece goes on past the last one.
    if (end - text[5] >= static_cast<std::ptrdiff_t>(Roster::kReadAhead)) {
      students_.AddReadingAhead(stu);
    } else {
      students_.Add(stu);
    }
  }
  return static_cast<std::size_t>(p - begin);
}

// Takes score characters from bytes[at...]; returns where reading goes on.
std::size_t RosterReader::FeedScore(std::string_view bytes, std::size_t at) {
  if (!inToken_) {
    inToken_ = true;
    scanner_ = DecimalScanner();
    token_.clear();
  }
  while (at < bytes.size()) {
    if (!scanner_.Feed(bytes[at])) {
      if (scanner_.acceptedLength() == 0) {
        phase_ = Phase::BadScore;
        GatherBadScore(bytes.substr(at));
        return bytes.size();
      }
      EndScore();
      return at;
    }
    token_.push_back(bytes[at++]);
  }
  return at;
}

void RosterReader::EndScore() {
  inToken_ = false;
  std::size_t accepted = scanner_.acceptedLength();
  std::optional<double> score;
  if (accepted > 0) score = ParseDecimal(std::string_view(token_).substr(0, accepted));
  if (!score) {
    StopAtBadScore();
    return;
  }
  students_.Add(
      StudentView(fields_[0], fields_[1], gender_, fields_[3], fields_[4], fields_[5], *score));
  field_ = 0;
  // An exponent mark without digits ("90e") is not part of the score: like
  // any other text after it, it begins the next field.
  std::string rest = token_.substr(accepted);
  token_.clear();
  if (!rest.empty()) {
    recordLine_ = line_;
    token_ = std::move(rest);
    inToken_ = true;
  }
}

void RosterReader::EndField(std::string value) {
  if (field_ == 2) {
    EndGender(value);
    return;
  }
  fields_[field_] = std::move(value);
  ++field_;
}

// A gender that begins with a byte beyond ASCII: 男 or 女 stand for M and
// F; any other would have to be cut inside a character.
void RosterReader::EndGender(std::string_view value) {
  gender_ = ChineseGenderLetter(value);
  if (gender_ == 0) {
    Stop(line_, Format(Translated("the gender %1 is not a single letter; the students before it "
                                  "were read"),
                       QuotedExcerpt(value)));
    return;
  }
  field_ = 3;
}

// Gathers a little more of a score that is not a number, to show it in the
// warning, up to its end.
void RosterReader::GatherBadScore(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && !Space(bytes[i]) && token_.size() <= kExcerptBytes)
    token_ += bytes[i++];
  if (i < bytes.size()) StopAtBadScore();
}

void RosterReader::StopAtBadScore() {
  Stop(line_, Format(Translated("the score %1 is not a number; the students before it were read"),
                     QuotedExcerpt(token_)));
}

void RosterReader::Stop(std::size_t line, std::string warning) {
  phase_ = Phase::Stopped;
  warnings_.push_back({line, std::move(warning)});
}

void RosterReader::Finish() {
  if (phase_ == Phase::BadScore) StopAtBadScore();
  if (phase_ != Phase::Fields) return;
  if (inToken_ && field_ == 6) EndScore();
  if (phase_ != Phase::Fields) return;
  if (inToken_) {
    inToken_ = false;
    EndField(std::move(token_));
    token_.clear();
  }
  if (field_ != 0) {
    Stop(recordLine_, Translated("the file ends inside a record; that record was not read"));
  }
}

std::vector<std::string> RosterReader::warnings() const {
  std::vector<std::string> texts;
  for (const Warning& warning : warnings_) {
    texts.push_back(warning.line == 0 ? warning.text : LineWarning(warning.line, warning.text));
  }
  return texts;
}

// Makes the room it needs first: when memory runs out, this reader stays as
// it was.
void RosterReader::Join(const std::vector<RosterReader*>& tails) {
  if (tails.empty()) return;
  std::size_t warnings = warnings_.size();
  std::vector<Roster*> students;
  students.reserve(tails.size());
  for (RosterReader* tail : tails) {
    warnings += tail->warnings_.size();
    students.push_back(&tail->students_);
  }
  warnings_.reserve(warnings);
  students_.Append(students);
  for (RosterReader* tail : tails) {
    const std::size_t linesBefore = line_ - 1;
    for (Warning& warning : tail->warnings_) {
      if (warning.line != 0) warning.line += linesBefore;
      warnings_.push_back(std::move(warning));
    }
    line_ += tail->line_ - 1;
    recordLine_ = tail->recordLine_ + linesBefore;
  }
  RosterReader& last = *tails.back();
  phase_ = last.phase_;
  field_ = last.field_;
  inToken_ = last.inToken_;
  token_ = std::move(last.token_);
  scanner_ = last.scanner_;
  for (int k = 0; k < 6; ++k) fields_[k] = std::move(last.fields_[k]);
  gender_ = last.gender_;
}

Roster ReadRoster(std::string_view bytes, std::vector<std::string>* warnings) {
  Roster students;
  RosterReader reader(students);
  reader.Feed(bytes);
  reader.Finish();
  if (warnings != nullptr) *warnings = reader.warnings();
  return students;
}

void AppendRosterHeader(std::string& out) {
  out += " StuNo. \t   Name     \tGender \t     Phone\t  WeChat\t  Dormitory\tScore";
  out += kRosterLineEnd;
}

namespace {

template <typename Out>
void AppendRecord(Out& out, const StudentView& stu) {
  char scoreBytes[LineBuilder::kScoreRoom];
  const std::string_view score(
      scoreBytes, static_cast<std::size_t>(WriteScore(scoreBytes, stu.getScore()) - scoreBytes));
  LineBuilder line(
      out, LineBuilder::Room(stu.getNo(), 8) + LineBuilder::Room(stu.getName(), 12) +
               LineBuilder::Room(stu.getPhone(), 11) + LineBuilder::Room(stu.getWechat(), 8) +
               LineBuilder::Room(stu.getDormitory(), 10) + LineBuilder::Room(score, 2) + 16);
  line.Padded(stu.getNo(), 8, Adjust::Right);
  line.Char('\t');
  line.Padded(stu.getName(), 12, Adjust::Right);
  line.Text("\t ");
  line.Char(stu.getGender());
  line.Char('\t');
  line.Padded(stu.getPhone(), 11, Adjust::Right);
  line.Char('\t');
  line.Padded(stu.getWechat(), 8, Adjust::Right);
  line.Char('\t');
  line.Padded(stu.getDormitory(), 10, Adjust::Right);
  line.Char('\t');
  line.Padded(score, 2, Adjust::Right);
  line.Text(kRosterLineEnd);
}

}  // namespace

void AppendRosterRecord(std::string& out, const StudentView& stu) {
  AppendRecord(out, stu);
}

void AppendRosterRecord(TextBuffer& out, const StudentView& stu) {
  AppendRecord(out, stu);
}

bool HasUnsavableValue(const StudentView& stu) {
  auto unsavable = [](std::string_view value) {
    const char* end = value.data() + value.size();
    return value.empty() || FieldEnd(value.data(), end) != end;
  };
  return unsavable(stu.getNo()) || unsavable(stu.getName()) || unsavable(stu.getPhone()) ||
         unsavable(stu.getWechat()) || unsavable(stu.getDormitory()) || Space(stu.getGender());
}

namespace {

// Feeds a roster reader the file's bytes from offset from on (see
// FeedInBlocks); a safe point before each block.
Fed FeedFile(const InputFile& file, std::uintmax_t from, std::uintmax_t limit, RosterReader& reader,
             Roster& students) {
  RosterGrowth growth(students, file.size(), limit);
  return FeedInBlocks(file, from, limit, [&](std::string_view bytes) {
    Checkpoint();
    const std::size_t before = students.size();
    reader.Feed(bytes);
    growth.Grew(before, bytes.size());
    return !reader.stopped();
  });
}

// A later part of a file read in parts: a reader of its own, which assumes
// that a record starts at the part's first byte, and what it read.
struct LaterPart {
  LaterPart() : reader(students, RosterReader::Start::AtRecord) {}
  Roster students;
  RosterReader reader;
  bool read = false;  // read to the part's end, nothing failing
};

// Reads a large file in parts at once, the first on the calling thread and
// each later one on the work pool with a reader of its own. A later part's
// students and warnings are those a single reader would have read exactly
// when the reader of the parts before it stands between two records at its
// cut; then it is joined. At the first part that is not (records that span
// lines, a header longer than a part, a stop), the later parts are dropped
// and the reader reads on from where it stands. All parts are read from the
// one file opened: one that replaces it by name meanwhile takes no part.
// Returns whether a read failed.
bool FeedFileInParts(const InputFile& file, const std::vector<std::uintmax_t>& cuts,
                     RosterReader& reader, Roster& students) {
  const std::uintmax_t size = file.size();
  std::vector<std::unique_ptr<LaterPart>> parts;
  for (std::size_t i = 0; i < cuts.size(); ++i) parts.push_back(std::make_unique<LaterPart>());
  Fed fed;
  Pool().Run(
      parts.size(),
      [&](std::size_t i, std::stop_token stop) {
        // A signal is for the first reader to act on; once it does (or
        // fails), the parts' work ends, and is not wanted.
        LaterPart& part = *parts[i];
        const std::uintmax_t from = cuts[i];
        // The last part reads on to the end, where the file has grown.
        const bool last = i + 1 == cuts.size();
        const std::uintmax_t to = last ? size : cuts[i + 1];
        try {
          RosterGrowth growth(part.students, to - from, last ? UINTMAX_MAX : to - from);
          const Fed partFed =
              FeedInBlocks(file, from, last ? UINTMAX_MAX : to - from, [&](std::string_view bytes) {
                const std::size_t before = part.students.size();
                part.reader.Feed(bytes);
                growth.Grew(before, bytes.size());
                return !part.reader.stopped() && !PartStopped(stop);
              });
          if (last) part.reader.Finish();
          // A reader that stopped for good (at a bad score) is joined as it
          // stands: the reader before would have stopped there too.
          part.read = !partFed.failed && !PartStopped(stop) &&
                      (last || partFed.bytes == to - from || part.reader.stopped());
        } catch (const std::bad_alloc&) {
          // The first reader reads on instead, and meets the shortage itself.
        }
      },
      [&] {
        // The memory that the later parts' students move into is first
        // touched by the join's copy, on every core.
        fed = FeedFile(file, 0, cuts.front(), reader, students);
      });
  Checkpoint();
  // Part i is read as a single reader would read it when the reader of the
  // parts before stands between two records at its cut: the first reader
  // at its end, or part i - 1's reader.
  std::size_t joined = 0;
  if (fed.bytes == cuts.front() && reader.betweenRecords()) {
    while (joined < parts.size() && parts[joined]->read &&
           (joined == 0 || parts[joined - 1]->reader.betweenRecords())) {
      ++joined;
    }
  }
  std::vector<RosterReader*> tails;
  for (std::size_t i = 0; i < joined; ++i) tails.push_back(&parts[i]->reader);
  reader.Join(tails);
  // The last part is finished: what it stopped at is the reader's now.
  if (joined == parts.size()) return false;
  const std::uintmax_t at = joined == 0 ? fed.bytes : cuts[joined];
  parts.clear();
  ProgressRecount(at);  // the parts not joined are read again
  return FeedFile(file, at, UINTMAX_MAX, reader, students).failed;
}

}  // namespace

std::optional<LoadedRoster> ReadRosterFile(const std::string& name, std::uintmax_t readInPartsFrom,
                                           std::uintmax_t partBytes) {
  LoadedRoster loaded;
  RosterReader reader(loaded.students);
  std::optional<std::vector<std::string>> warnings = ReadWholeFile(
      name, loaded.students,
      [&](const InputFile& input) {
        std::vector<std::uintmax_t> cuts;
        if (input.positional() && input.size() >= readInPartsFrom) {
          cuts = LineCuts(input, 0, LoadParts(input.size(), partBytes));
        }
        const bool failed = !cuts.empty()
                                ? FeedFileInParts(input, cuts, reader, loaded.students)
                                : FeedFile(input, 0, UINTMAX_MAX, reader, loaded.students).failed;
        reader.Finish();
        return failed;
      },
      [&] { return reader.warnings(); });
  if (!warnings) return std::nullopt;
  loaded.warnings = std::move(*warnings);
  return loaded;
}

#include "roster_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <ostream>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "console.h"
#include "menu.h"
#include "roster.h"
#include "save_file.h"
#include "text.h"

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

// The end of the field that starts at p: the first white space at or after
// it, or end. Looks at eight bytes at a time for one below '!', the only
// bytes that can be white space.
const char* FieldEnd(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t k7F = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t k5F = 0x5F5F5F5F5F5F5F5FULL;
    constexpr std::uint64_t k80 = 0x8080808080808080ULL;
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      // Sets the top bit of each byte below 0x21 (and of no other byte).
      std::uint64_t low = ~(((word & k7F) + k5F) | word) & k80;
      if (low == 0) {
        p += 8;
        continue;
      }
      p += std::countr_zero(low) / 8;
      if (Space(*p)) return p;
      ++p;  // a control character inside the field
    }
  }
  while (p < end && !Space(*p)) ++p;
  return p;
}

// Shows a piece of a bad field in a warning without flooding the screen.
constexpr std::size_t kShownBytes = 24;

std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text.substr(0, kShownBytes));
  if (text.size() > kShownBytes) quoted += "...";
  return quoted + "\"";
}

// Asks the system for the pages of a large block at once: a roster of
// millions fills hundreds of megabytes, and taking them one page fault at a
// time costs more than reading the file.
void PrepareLargeBlock([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes) {
#ifdef __linux__
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older systems refuse it harmlessly
#endif
  constexpr std::uintptr_t kPage = 4096;
  std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + kPage - 1) & ~(kPage - 1);
  std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(kPage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

}  // namespace

void RosterReader::Feed(std::string_view bytes) {
  bytesFed_ += bytes.size();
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
  while (i < size && phase_ == Phase::Fields) {
    if (field_ == 0 && !inToken_) {
      std::size_t used = ReadWholeRecord(data + i, data + size);
      if (used > 0) {
        i += used;
        continue;
      }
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
      if (field_ == 2) {  // the gender is exactly one character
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
// go. Returns the bytes used, or 0 to leave the record to the reading field
// by field (it goes on in the next piece, or its score needs a closer look).
std::size_t RosterReader::ReadWholeRecord(const char* begin, const char* end) {
  const char* p = begin;
  std::string_view text[6];
  char gender = 0;
  for (int field = 0; field < 7; ++field) {
    while (p < end && Space(*p)) ++p;
    if (p == end) return 0;
    if (field == 2) {
      gender = *p++;
      continue;
    }
    const char* start = p;
    p = FieldEnd(p, end);
    if (p == end) return 0;
    if (field < 6) {
      text[field] = std::string_view(start, static_cast<std::size_t>(p - start));
      continue;
    }
    double score;
    if (!ReadPlainScore(start, p, score)) return 0;
    students_.emplace_back(Student::FromText{}, text[0], text[1], gender, text[3], text[4], text[5],
                           score);
  }
  line_ += static_cast<std::size_t>(std::count(begin, p, '\n'));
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
  students_.emplace_back(std::move(fields_[0]), std::move(fields_[1]), gender_,
                         std::move(fields_[3]), std::move(fields_[4]), std::move(fields_[5]),
                         *score);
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
  fields_[field_] = std::move(value);
  field_ = field_ == 1 ? 2 : field_ + 1;
}

// Gathers a little more of a score that is not a number, to show it in the
// warning, up to its end.
void RosterReader::GatherBadScore(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && !Space(bytes[i]) && token_.size() <= kShownBytes) token_ += bytes[i++];
  if (i < bytes.size()) StopAtBadScore();
}

void RosterReader::StopAtBadScore() {
  Stop("line " + std::to_string(line_) + ": the score " + Quote(token_) +
       " is not a number; the students before it were read");
}

void RosterReader::Stop(std::string warning) {
  phase_ = Phase::Stopped;
  warnings_.push_back(std::move(warning));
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
    Stop("line " + std::to_string(recordLine_) +
         ": the file ends inside a record; that record was not read");
  }
}

std::vector<Student> ReadRoster(std::string_view bytes, std::vector<std::string>* warnings) {
  std::vector<Student> students;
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

void AppendRosterRecord(std::string& out, const Student& stu) {
  std::string score;
  AppendScore(score, stu.getScore());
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

bool HasUnsavableValue(const Student& stu) {
  auto unsavable = [](const std::string& value) {
    const char* end = value.data() + value.size();
    return value.empty() || FieldEnd(value.data(), end) != end;
  };
  return unsavable(stu.getNo()) || unsavable(stu.getName()) || unsavable(stu.getPhone()) ||
         unsavable(stu.getWechat()) || unsavable(stu.getDormitory()) || Space(stu.getGender());
}

namespace {

constexpr const char* kNoData = "\n\tThere is no data in the Students Kel.";

// Reads a roster file into STU, replacing it. Returns nothing when the file
// cannot be opened for reading, else the reader's warnings.
std::optional<std::vector<std::string>> ReadRosterFile(const std::string& name) {
  // The system would take a name only up to a NUL byte: another file.
  if (name.find('\0') != std::string::npos) return std::nullopt;
  std::error_code error;
  if (std::filesystem::is_directory(name, error)) return std::nullopt;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) return std::nullopt;
  std::uintmax_t fileSize = std::filesystem::file_size(name, error);
  if (error) fileSize = 0;

  std::vector<Student>().swap(STU);
  RosterReader reader(STU);
  constexpr std::size_t kBlock = 1 << 20;
  std::unique_ptr<char[]> block(new char[kBlock]);
  std::vector<std::string> warnings;
  bool reserved = false;
  std::size_t prepared = 0;  // students whose memory was asked for ahead
  try {
    while (!reader.stopped()) {
      std::size_t got = std::fread(block.get(), 1, kBlock, file.get());
      if (got == 0) break;
      std::size_t before = STU.size();
      reader.Feed(std::string_view(block.get(), got));
      // Once the first block shows how long a record is, make room for the
      // whole file at once rather than growing the roster step by step.
      if (!reserved && !STU.empty() && fileSize > reader.bytesFed()) {
        reserved = true;
        double perRecord = static_cast<double>(reader.bytesFed()) / static_cast<double>(STU.size());
        try {
          STU.reserve(static_cast<std::size_t>(static_cast<double>(fileSize) / perRecord * 1.05) +
                      16);
        } catch (const std::bad_alloc&) {
          // Too much at once: the roster grows as it reads instead.
        }
        prepared = STU.size();
      }
      // The memory for about two more blocks' students, asked for at once.
      std::size_t wanted = std::min(STU.capacity(), STU.size() + 2 * (STU.size() - before));
      if (reserved && wanted > prepared) {
        PrepareLargeBlock(STU.data() + prepared, (wanted - prepared) * sizeof(Student));
        prepared = wanted;
      }
    }
    reader.Finish();
    warnings = reader.warnings();
  } catch (const std::bad_alloc&) {
    warnings = reader.warnings();
    warnings.push_back(
        "there is not enough memory for more students; the students before were read");
  }
  if (std::ferror(file.get()) != 0) warnings.push_back("the file could not be read to its end");
  return warnings;
}

// Asks for a file name behind a prompt already written: ENTER gives
// fallback, otherwise one word is read (a line of blanks is no answer).
std::string AskFileName(const char* fallback) {
  Console& io = console();
  if (io.EnterPressed()) return fallback;
  return io.Word();
}

}  // namespace

bool LoadData() {
  Console& io = console();
  ShowNotice();
  if (STU.empty()) io.out() << kNoData;
  constexpr const char* kPrompt =
      "\n\tPress ENTER to load default file(stu.txt), or input a file name:";
  io.out() << kPrompt;
  io.Discard();
  for (;;) {
    std::string name = AskFileName("stu.txt");
    if (name == "000") return false;
    std::optional<std::vector<std::string>> warnings = ReadRosterFile(name);
    if (!warnings) {
      io.out() << "\n\tFile " << name << " opened failed.\n" << kPrompt;
      io.Discard();
      continue;
    }
    io.out() << "\n\tFile " << name << " opened success.\n";
    for (const std::string& warning : *warnings) io.out() << "\n\tWarning: " << warning << ".\n";
    io.out() << "\n\tThere are " << STU.size() << " students imported.\n";
    return true;
  }
}

bool LoadDefaultData() {
  std::optional<std::vector<std::string>> warnings = ReadRosterFile("stu.txt");
  if (!warnings) return false;
  for (const std::string& warning : *warnings) {
    console().errors() << "Warning: stu.txt: " << warning << ".\n";
  }
  return true;
}

void CheckData() {
  if (STU.empty()) LoadData();
}

bool SaveDataToFile() {
  Console& io = console();
  ShowNotice();
  if (STU.empty()) {
    io.out() << kNoData;
    return false;
  }
  for (const Student& stu : STU) {
    if (HasUnsavableValue(stu)) {
      io.out() << "\n\tStudent No. " << stu.getNo()
               << " has a value with blanks that a roster file cannot hold; nothing was saved.\n";
      return false;
    }
  }
  constexpr const char* kPrompt =
      "\n\tPress ENTER to save data to stu_out.txt, or input a file name:";
  io.out() << kPrompt;
  io.Discard();
  for (;;) {
    std::string name = AskFileName("stu_out.txt");
    if (name == "000") return false;
    std::optional<SaveFile> file = SaveFile::Open(name);
    if (!file) {
      io.out() << "\n\tFile " << name << " opened failed.\n" << kPrompt;
      io.Discard();
      continue;
    }
    io.out() << "\n\tFile " << name << " opened success.\n";
    io.Flush();  // before the roster, which may go to the same output (/dev/stdout)
    std::string text;
    AppendRosterHeader(text);
    constexpr std::size_t kChunk = 1 << 20;
    bool written = true;
    for (const Student& stu : STU) {
      AppendRosterRecord(text, stu);
      if (text.size() >= kChunk) {
        written = written && file->Write(text);
        text.clear();
      }
    }
    written = written && file->Write(text) && file->Commit();
    if (!written) {
      io.out() << "\n\tFile " << name << " saved failed.\n";
      return false;
    }
    io.out() << "\n\tThere are " << STU.size() << " students saved to file: " << name << ".\n";
    return true;
  }
}

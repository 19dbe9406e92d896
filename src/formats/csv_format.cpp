#include "formats/csv_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stop_token>
#include <utility>

#include "core/interrupt.h"
#include "core/messages.h"
#include "core/progress.h"
#include "core/text.h"
#include "core/work_pool.h"
#include "formats/input_file.h"
#include "platform/conventions.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The seven columns in the writer's order, by the names it gives them.
// (They are messages too, translated where a message names a column.)
constexpr const char* kColumnNames[7] = {
    MessageId("StuNo"),  MessageId("Name"),      MessageId("Gender"), MessageId("Phone"),
    MessageId("WeChat"), MessageId("Dormitory"), MessageId("Score")};
enum Column { kNo, kName, kGender, kPhone, kWeChat, kDormitory, kScore };

// Kinds of the bytes that end a run of plain value bytes.
constexpr unsigned char kSeparator = 1;
constexpr unsigned char kQuote = 2;
constexpr unsigned char kLineEnd = 4;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The column that a header name stands for, or -1.
int ColumnNamed(std::string_view name) {
  struct Name {
    std::string_view lowered;
    Column column;
  };
  // The English names, and the Chinese ones of a spreadsheet made by
  // Chinese users (学号, 姓名, 性别, 电话, 微信, 宿舍, 成绩), in UTF-8 and in GBK,
  // in every language the program speaks.
  static constexpr Name kNames[] = {{"stuno", kNo},
                                    {"no", kNo},
                                    {"number", kNo},
                                    {"name", kName},
                                    {"gender", kGender},
                                    {"phone", kPhone},
                                    {"wechat", kWeChat},
                                    {"dormitory", kDormitory},
                                    {"score", kScore},
                                    {"\xE5\xAD\xA6\xE5\x8F\xB7", kNo},
                                    {"\xD1\xA7\xBA\xC5", kNo},
                                    {"\xE5\xA7\x93\xE5\x90\x8D", kName},
                                    {"\xD0\xD5\xC3\xFB", kName},
                                    {"\xE6\x80\xA7\xE5\x88\xAB", kGender},
                                    {"\xD0\xD4\xB1\xF0", kGender},
                                    {"\xE7\x94\xB5\xE8\xAF\x9D", kPhone},
                                    {"\xB5\xE7\xBB\xB0", kPhone},
                                    {"\xE5\xBE\xAE\xE4\xBF\xA1", kWeChat},
                                    {"\xCE\xA2\xD0\xC5", kWeChat},
                                    {"\xE5\xAE\xBF\xE8\x88\x8D", kDormitory},
                                    {"\xCB\xDE\xC9\xE1", kDormitory},
                                    {"\xE6\x88\x90\xE7\xBB\xA9", kScore},
                                    {"\xB3\xC9\xBC\xA8", kScore}};
  name = TrimBlanks(name);
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  for (const Name& known : kNames) {
    if (EqualsLowered(name, known.lowered)) return known.column;
  }
  return -1;
}

// The words spreadsheets hold for a gender, in English or Chinese, become
// its letter; any other value gives its first character as it is, as the
// roster file's single character would, so that a roster written as CSV
// reads back the same (a lower-case m stays m). Nothing when that character
// is not a single byte: a part of it would be no text at all.
std::optional<char> ReadGender(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return ' ';
  if (EqualsLowered(text, "male")) return 'M';
  if (EqualsLowered(text, "female")) return 'F';
  if (char letter = ChineseGenderLetter(text)) return letter;
  if (static_cast<unsigned char>(text.front()) >= 0x80) return std::nullopt;
  return text.front();
}

// A whole value that is a decimal number, blanks around it allowed. In a
// semicolon-separated file a comma may stand for the point.
std::optional<double> ReadScore(std::string_view text, char separator) {
  std::string number(TrimBlanks(text));
  if (separator == ';' && number.find('.') == std::string::npos) {
    std::size_t comma = number.find(',');
    if (comma != std::string::npos) number[comma] = '.';
  }
  DecimalScanner scanner;
  for (char c : number) {
    if (!scanner.Feed(c)) return std::nullopt;
  }
  if (number.empty() || scanner.acceptedLength() != number.size()) return std::nullopt;
  return ParseDecimal(number);
}

// Appends text with each line break (CR LF, LF or CR) as a blank.
void AppendBlankingBreaks(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c != '\r' && c != '\n') continue;
    out.append(text.substr(from, at - from));
    if (!(c == '\n' && at > 0 && text[at - 1] == '\r')) out += ' ';
    from = at + 1;
  }
  out.append(text.substr(from));
}

}  // namespace

CsvReader::CsvReader(Roster& into) : students_(into) {
  SetSeparators(true, true);
}

// While the separator is not known, both commas and semicolons separate;
// the first row tells which of them the file uses.
void CsvReader::SetSeparators(bool comma, bool semicolon) {
  kind_[static_cast<unsigned char>(',')] = comma ? kSeparator : 0;
  kind_[static_cast<unsigned char>(';')] = semicolon ? kSeparator : 0;
  kind_[static_cast<unsigned char>('"')] = kQuote;
  kind_[static_cast<unsigned char>('\n')] = kLineEnd;
  kind_[static_cast<unsigned char>('\r')] = kLineEnd;
}

void CsvReader::Feed(std::string_view bytes) {
  if (phase_ == Phase::ByteOrderMark) {
    // Bytes are kept back while they may still be the start of a mark.
    std::size_t take = std::min(kByteOrderMark.size() - pending_.size(), bytes.size());
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (pending_ == kByteOrderMark) {
      pending_.clear();
      byteOrderMark_ = true;
      phase_ = Phase::Separator;
    } else if (!kByteOrderMark.starts_with(pending_)) {
      phase_ = Phase::Separator;
      std::string kept = std::move(pending_);
      pending_.clear();
      Parse(kept);
    } else {
      return;  // bytes is used up
    }
  }
  Parse(bytes);
}

// Parses bytes past the byte order mark. The first row is parsed twice: once
// with both separators to choose one, then again with the one chosen, which
// may split it otherwise.
void CsvReader::Parse(std::string_view bytes) {
  if (phase_ == Phase::Separator) {
    std::size_t used = ParseUntilRowEnds(bytes);
    pending_.append(bytes.substr(0, used));
    if (phase_ == Phase::Separator) return;
    bytes.remove_prefix(used);
    std::string first = std::move(pending_);
    pending_.clear();
    ParseUntilRowEnds(first);
  }
  if (phase_ != Phase::Stopped) ParseUntilRowEnds(bytes);
}

// Reads rows from bytes; returns how many bytes it took. It takes them all
// unless reading stops, or the first row ends while the separator is sought.
std::size_t CsvReader::ParseUntilRowEnds(std::string_view bytes) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* p = begin;
  auto plainUntil = [&](unsigned char stops) {
    const char* q = p;
    while (q < end && (kind_[static_cast<unsigned char>(*q)] & stops) == 0) ++q;
    values_.append(p, q);
    p = q;
  };
  const Phase phase = phase_;
  while (p < end) {
    if (afterCr_) {
      afterCr_ = false;
      if (*p == '\n') {  // the LF of a CR LF
        if (keepLf_) values_ += '\n';
        ++p;
        continue;
      }
    }
    switch (state_) {
      case State::FieldStart:
        if (*p == '"') {
          state_ = State::Quoted;
          ++p;
          continue;
        }
        state_ = State::Unquoted;
        [[fallthrough]];
      case State::Unquoted: {
        // A quote inside an unquoted value is kept as it is.
        plainUntil(kSeparator | kLineEnd);
        if (p == end) break;
        const char c = *p++;
        state_ = State::FieldStart;
        if (kind_[static_cast<unsigned char>(c)] == kSeparator) {
          EndField(c);
          continue;
        }
        ++line_;
        afterCr_ = c == '\r';
        keepLf_ = false;
        EndField(0);
        EndRow();
        if (phase_ == Phase::Stopped || (phase == Phase::Separator && phase_ != phase)) {
          return static_cast<std::size_t>(p - begin);
        }
        continue;
      }
      case State::Quoted: {
        plainUntil(kQuote | kLineEnd);
        if (p == end) break;
        const char c = *p++;
        if (c == '"') {
          state_ = State::QuoteInQuoted;
          continue;
        }
        // A line break inside a value would break a listing row in two; one
        // in another column is kept, for the file saved back.
        keepLf_ = IsOtherColumn(ends_.size());
        values_ += keepLf_ ? c : ' ';
        ++line_;
        afterCr_ = c == '\r';
        continue;
      }
      case State::QuoteInQuoted:
        if (*p == '"') {  // a doubled quote stands for one
          values_ += '"';
          state_ = State::Quoted;
          ++p;
          continue;
        }
        // The closing quote. Text between it and the separator is kept, as
        // spreadsheets do.
        state_ = State::Unquoted;
        continue;
    }
  }
  return bytes.size();
}

void CsvReader::EndField(char separator) {
  ends_.push_back(values_.size());
  if (separator == ',') commaSeen_ = true;
  if (separator == ';') semicolonSeen_ = true;
}

void CsvReader::EndRow() {
  const std::size_t line = rowLine_;
  rowLine_ = line_;
  // Empty lines, and rows of empty values (which spreadsheets write for
  // blank rows), hold no student.
  if (values_.empty()) {
    ends_.clear();
    commaSeen_ = semicolonSeen_ = false;
    return;
  }
  switch (phase_) {
    case Phase::Separator:
      ChooseSeparator();
      return;
    case Phase::Header:
      converting_ = texts_ != nullptr && byteOrderMark_;
      ConvertRow(line);
      ReadHeader();
      break;
    case Phase::Rows:
      ConvertRow(line);
      ReadStudent(line);
      break;
    case Phase::ByteOrderMark:
    case Phase::Stopped:
      break;
  }
  values_.clear();
  ends_.clear();
}

// Commas separate, unless the first row was separated by semicolons only.
// Parsing starts again from the first row.
void CsvReader::ChooseSeparator() {
  const bool semicolons = semicolonSeen_ && !commaSeen_;
  separator_ = semicolons ? ';' : ',';
  SetSeparators(!semicolons, semicolons);
  phase_ = Phase::Header;
  state_ = State::FieldStart;
  values_.clear();
  ends_.clear();
  afterCr_ = false;
  line_ = rowLine_ = 1;
}

std::string_view CsvReader::Field(std::size_t i) const {
  const std::size_t start = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(values_).substr(start, ends_[i] - start);
}

void CsvReader::ReadHeader() {
  headerFields_ = ends_.size();
  bool found[7] = {};
  for (std::size_t i = 0; i < headerFields_; ++i) {
    int column = ColumnNamed(Field(i));
    if (column < 0 || found[column]) continue;
    found[column] = true;
    columns_[column] = i;
  }
  for (int column = kNo; column <= kScore; ++column) {
    if (!found[column]) {
      missingColumn_ = kColumnNames[column];
      phase_ = Phase::Stopped;
      return;
    }
  }
  // The file's shape, for saving to one: its names and other columns.
  auto shape = std::make_shared<SheetShape>();
  std::vector<bool> field(headerFields_, false);
  for (int column = kNo; column <= kScore; ++column) {
    shape->fields[column] = columns_[column];
    field[columns_[column]] = true;
  }
  for (std::size_t i = 0; i < headerFields_; ++i) {
    shape->header.emplace_back(Field(i));
    if (!field[i]) shape->others.push_back(i);
  }
  isField_ = std::move(field);
  shape_ = shape;
  students_.SetShape(std::move(shape));
  phase_ = Phase::Rows;
}

void CsvReader::ReadStudent(std::size_t line) {
  const std::size_t fields = ends_.size();
  if (fields < headerFields_) {
    Stop(line,
         Format(Translated("the row has %1 fields; the students before it were read"), fields));
    return;
  }
  // Values past the header's last column belong to no column: a value
  // with an unquoted comma, most likely, that shifted the ones after it.
  if (values_.size() > ends_[headerFields_ - 1]) {
    Stop(line, Format(Translated("the row has %1 fields, more than the header's %2; the "
                                 "students before it were read"),
                      fields, headerFields_));
    return;
  }
  const std::string_view scoreText = Field(columns_[kScore]);
  std::optional<double> score;
  if (numbers_ != nullptr && columns_[kScore] < numbers_->size() &&
      !std::isnan((*numbers_)[columns_[kScore]])) {
    score = (*numbers_)[columns_[kScore]];
  } else {
    score = ReadScore(scoreText, separator_);
  }
  if (!score) {
    Stop(line, Format(Translated("the score %1 is not a number; the students before it were read"),
                      QuotedExcerpt(scoreText)));
    return;
  }
  const std::string_view genderText = Field(columns_[kGender]);
  std::optional<char> gender = ReadGender(genderText);
  if (!gender) {
    Stop(line, Format(Translated("the gender %1 is not a single letter; the students before it "
                                 "were read"),
                      QuotedExcerpt(TrimBlanks(genderText))));
    return;
  }
  students_.Add(StudentView(Field(columns_[kNo]), Field(columns_[kName]), *gender,
                            Field(columns_[kPhone]), Field(columns_[kWeChat]),
                            Field(columns_[kDormitory]), *score));
  // The words the file writes for the genders: the first of each.
  std::string& word = *gender == 'M' ? shape_->male : shape_->female;
  if ((*gender == 'M' || *gender == 'F') && word.empty()) {
    const std::string_view text = TrimBlanks(genderText);
    if (text == "M" || text == "F" || EqualsLowered(text, "male") ||
        EqualsLowered(text, "female") || ChineseGenderLetter(text) != 0) {
      word = text;
    }
  }
  if (!shape_->others.empty()) {
    others_.clear();
    otherNumbers_.clear();
    for (std::size_t column : shape_->others) {
      others_.push_back(Field(column));
      otherNumbers_.push_back(numbers_ != nullptr && column < numbers_->size() &&
                              !std::isnan((*numbers_)[column]));
    }
    students_.KeepOthers(others_, otherNumbers_);
  }
}

// Puts the row's values in the session's encoding.
void CsvReader::ConvertRow(std::size_t line) {
  if (!converting_) return;
  converted_.clear();
  convertedEnds_.clear();
  bool shown = true;
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    shown = texts_->Read(Field(i), converted_) && shown;
    convertedEnds_.push_back(converted_.size());
  }
  values_.swap(converted_);
  ends_.swap(convertedEnds_);
  if (!shown && !warnedOfCharacters_) {
    warnedOfCharacters_ = true;
    warnings_.push_back({line,
                         Format(Translated("some characters cannot be shown in %1; they are "
                                           "kept as they were and saved back so"),
                                texts_->encoding()),
                         true});
  }
}

void CsvReader::Stop(std::size_t line, std::string warning) {
  phase_ = Phase::Stopped;
  warnings_.push_back({line, std::move(warning)});
}

void CsvReader::Finish() {
  if (phase_ == Phase::ByteOrderMark) {
    phase_ = Phase::Separator;
    std::string kept = std::move(pending_);
    pending_.clear();
    Parse(kept);
  }
  const bool rowInProgress = state_ != State::FieldStart || !ends_.empty();
  if (phase_ == Phase::Separator) {
    // The first row ends with the file.
    if (rowInProgress) {
      EndField(0);
      EndRow();
    }
    if (phase_ == Phase::Separator) ChooseSeparator();  // there is no row at all
    std::string first = std::move(pending_);
    pending_.clear();
    ParseUntilRowEnds(first);
  }
  if (phase_ == Phase::Rows && state_ == State::Quoted) {
    Stop(rowLine_, Translated("the file ends inside a quoted value; that row was not read"));
  }
  if (phase_ != Phase::Stopped && (state_ != State::FieldStart || !ends_.empty())) {
    EndField(0);
    EndRow();
  }
  if (phase_ == Phase::Header) {  // no header at all
    missingColumn_ = kColumnNames[kNo];
    phase_ = Phase::Stopped;
  }
}

void CsvReader::Row(const std::vector<std::string>& values, const std::vector<double>& numbers,
                    std::size_t line, std::size_t width) {
  if (phase_ == Phase::ByteOrderMark || phase_ == Phase::Separator) phase_ = Phase::Header;
  if (phase_ == Phase::Stopped) return;
  values_.clear();
  ends_.clear();
  width = std::min(width, values.size());
  for (std::size_t i = 0; i < width; ++i) {
    // A line break becomes a blank in the fields, as in a quoted value.
    if (i < isField_.size() && isField_[i]) {
      AppendBlankingBreaks(values_, values[i]);
    } else {
      values_ += values[i];
    }
    ends_.push_back(values_.size());
  }
  if (values_.empty()) return;  // a row of empty cells
  converting_ = texts_ != nullptr;
  ConvertRow(line);
  if (phase_ == Phase::Header) {
    ReadHeader();
  } else {
    // A sheet leaves out the empty cells at a row's end.
    while (ends_.size() < headerFields_) ends_.push_back(values_.size());
    numbers_ = &numbers;
    ReadStudent(line);
    numbers_ = nullptr;
  }
  values_.clear();
  ends_.clear();
}

void CsvReader::FinishRows() {
  if (phase_ == Phase::ByteOrderMark || phase_ == Phase::Separator || phase_ == Phase::Header) {
    missingColumn_ = kColumnNames[kNo];  // no header at all
    phase_ = Phase::Stopped;
  }
}

std::vector<std::string> CsvReader::warnings() const {
  std::vector<std::string> texts;
  texts.reserve(warnings_.size());
  for (const Warning& warning : warnings_) texts.push_back(LineWarning(warning.line, warning.text));
  return texts;
}

CsvReader::CsvReader(Roster& into, const CsvReader& head, SessionTexts* texts)
    : texts_(head.converting_ ? texts : nullptr),
      byteOrderMark_(head.byteOrderMark_),
      converting_(head.converting_ && texts != nullptr),
      isField_(head.isField_),
      students_(into),
      phase_(Phase::Rows),
      separator_(head.separator_),
      headerFields_(head.headerFields_),
      missingColumn_(head.missingColumn_) {
  std::copy(std::begin(head.kind_), std::end(head.kind_), std::begin(kind_));
  std::copy(std::begin(head.columns_), std::end(head.columns_), std::begin(columns_));
  // A shape of its own, with the columns of head's: the words for the
  // genders are those this part finds first.
  auto shape = std::make_shared<SheetShape>(*head.shape_);
  shape->male.clear();
  shape->female.clear();
  shape_ = shape;
  students_.SetShape(std::move(shape));
}

void CsvReader::Join(const std::vector<CsvReader*>& tails) {
  if (tails.empty()) return;
  std::size_t warnings = warnings_.size();
  std::vector<Roster*> students;
  students.reserve(tails.size());
  for (CsvReader* tail : tails) {
    warnings += tail->warnings_.size();
    students.push_back(&tail->students_);
  }
  warnings_.reserve(warnings);
  std::string male, female;  // the words for the genders, if still to be found
  for (CsvReader* tail : tails) {
    if (male.empty()) male = tail->shape_->male;
    if (female.empty()) female = tail->shape_->female;
  }
  students_.Append(students);
  // Nothing fails from here on.
  if (shape_->male.empty()) shape_->male.swap(male);
  if (shape_->female.empty()) shape_->female.swap(female);
  for (CsvReader* tail : tails) {
    const std::size_t linesBefore = line_ - 1;
    for (Warning& warning : tail->warnings_) {
      if (warning.characters && warnedOfCharacters_) continue;
      warnedOfCharacters_ = warnedOfCharacters_ || warning.characters;
      warning.line += linesBefore;
      warnings_.push_back(std::move(warning));
    }
    line_ += tail->line_ - 1;
    rowLine_ = tail->rowLine_ + linesBefore;
  }
  CsvReader& last = *tails.back();
  phase_ = last.phase_;
  state_ = last.state_;
  values_.swap(last.values_);
  ends_.swap(last.ends_);
  afterCr_ = last.afterCr_;
  keepLf_ = last.keepLf_;
}

Roster ReadCsv(std::string_view bytes, std::vector<std::string>* warnings,
               const char** missingColumn) {
  Roster students;
  CsvReader reader(students);
  reader.Feed(bytes);
  reader.Finish();
  if (warnings != nullptr) *warnings = reader.warnings();
  if (missingColumn != nullptr) *missingColumn = reader.missingColumn();
  return students;
}

namespace {

// A later part of a CSV file read in parts: a reader of its own, made once
// the first reader has read the header, which reads from the start of a
// row on, and what it read.
struct LaterCsvPart {
  explicit LaterCsvPart(const CsvReader& head)
      : texts(SessionTexts::ForSession()), reader(students, head, texts ? &*texts : nullptr) {}
  Roster students;
  std::optional<SessionTexts> texts;
  CsvReader reader;
  std::uintmax_t fed = 0;  // the bytes it read
  bool read = false;       // read to the part's end, nothing failing
};

// Where the bytes of a CSV file from offset from on may be cut into parts:
// at line ends outside quoted values, as far as the count of quotes before
// each tells (a quote inside an unquoted value would mislead it, which costs
// time, not a wrong result: each cut is checked at the join). The quotes
// are counted in parts of the file at once, on the work pool; then each cut
// is the first line end after an evenly spaced offset with an even count of
// quotes before it. Cuts near which no such line end is found are left out.
std::vector<std::uintmax_t> CutsOutsideQuotes(const InputFile& file, std::uintmax_t from,
                                              std::size_t parts) {
  const std::uintmax_t size = file.size();
  std::vector<std::uintmax_t> cuts;
  if (from >= size || parts < 2) return cuts;
  std::vector<std::uintmax_t> starts(parts + 1);  // of the stretches counted
  for (std::size_t k = 0; k <= parts; ++k) starts[k] = from + PartBegin(size - from, parts, k);
  starts[0] = 0;  // the quotes of the header count too
  std::vector<std::uintmax_t> quotes(parts, 0);
  std::unique_ptr<bool[]> counted(new bool[parts]());  // each part writes its own
  constexpr std::size_t kBlock = 1 << 18;
  Pool().Run(parts, [&](std::size_t k, std::stop_token stop) {
    std::unique_ptr<char[]> bytes(new char[kBlock]);
    for (std::uintmax_t at = starts[k]; at < starts[k + 1];) {
      if (PartStopped(stop)) return;
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uintmax_t>(kBlock, starts[k + 1] - at));
      const long got = file.Read(bytes.get(), wanted, at);
      if (got <= 0) return;
      // Quotes are few in most files: the search skips to each.
      const char* const end = bytes.get() + got;
      for (const char* p = bytes.get(); p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (p == nullptr) break;
        ++quotes[k];
      }
      at += static_cast<std::uintmax_t>(got);
    }
    counted[k] = true;
  });
  Checkpoint();
  constexpr std::size_t kLook = 1 << 16;
  std::unique_ptr<char[]> bytes(new char[kLook]);
  std::uintmax_t before = 0;  // quotes before the stretch
  for (std::size_t k = 1; k < parts; ++k) {
    before += quotes[k - 1];
    if (!counted[k - 1]) break;
    const std::uintmax_t at = starts[k];
    if (!cuts.empty() && at < cuts.back()) continue;
    const long got = file.Read(bytes.get(), kLook, at);
    if (got <= 0) break;
    bool quoted = before % 2 != 0;
    for (long i = 0; i < got; ++i) {
      if (bytes[i] == '"') {
        quoted = !quoted;
      } else if (bytes[i] == '\n' && !quoted) {
        const std::uintmax_t cut = at + static_cast<std::uintmax_t>(i) + 1;
        if (cut < size && (cuts.empty() || cut > cuts.back())) cuts.push_back(cut);
        break;
      }
    }
  }
  return cuts;
}

// Whether the first 64 KB of file hold a quote. The quotes of a file
// without any there are not counted to cut it: few such files quote a line
// end, and a cut inside a quoted value costs only a part read again.
bool QuotesAtTheStart(const InputFile& file) {
  constexpr std::size_t kLook = 1 << 16;
  std::unique_ptr<char[]> bytes(new char[kLook]);
  const long got = file.Read(bytes.get(), kLook, 0);
  return got > 0 && std::memchr(bytes.get(), '"', static_cast<std::size_t>(got)) != nullptr;
}

// Feeds the reader the file's bytes from offset at on (see FeedInBlocks); a
// safe point before each block.
Fed FeedRows(const InputFile& file, std::uintmax_t at, std::uintmax_t limit, CsvReader& reader,
             RosterGrowth& growth, Roster& students) {
  return FeedInBlocks(file, at, limit, [&](std::string_view bytes) {
    Checkpoint();
    const std::size_t before = students.size();
    reader.Feed(bytes);
    growth.Grew(before, bytes.size());
    return !reader.stopped();
  });
}

// Reads the rest of a large CSV file, from offset from on, in parts at once:
// the reader reads on to the first cut on the calling thread while each
// later part is read on the work pool by a reader of its own. A later
// part's students and warnings are those the reader would have read
// exactly when the reader of the parts before it stands between two rows at
// its cut (a cut inside a quoted value is not); then it is joined. A part
// that is not is read by the reader itself, from where it stands, and the
// parts after it are joined as before. Returns whether a read failed.
bool FeedCsvInParts(const InputFile& file, std::uintmax_t from,
                    const std::vector<std::uintmax_t>& cuts, CsvReader& reader,
                    RosterGrowth& growth, Roster& students) {
  const std::uintmax_t size = file.size();
  std::vector<std::unique_ptr<LaterCsvPart>> parts;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    parts.push_back(std::make_unique<LaterCsvPart>(reader));
  }
  auto feed = [&](std::uintmax_t at, std::uintmax_t limit) {
    return FeedRows(file, at, limit, reader, growth, students);
  };
  Fed fed;
  Pool().Run(
      parts.size(),
      [&](std::size_t i, std::stop_token stop) {
        // A signal is for the first reader to act on; once it does (or
        // fails), the parts' work ends, and is not wanted.
        LaterCsvPart& part = *parts[i];
        // The last part reads on to the end, where the file has grown.
        const bool last = i + 1 == cuts.size();
        const std::uintmax_t begin = cuts[i], limit = last ? UINTMAX_MAX : cuts[i + 1] - begin;
        try {
          RosterGrowth partGrowth(part.students, (last ? size : cuts[i + 1]) - begin, limit);
          const Fed partFed = FeedInBlocks(file, begin, limit, [&](std::string_view bytes) {
            const std::size_t before = part.students.size();
            part.reader.Feed(bytes);
            partGrowth.Grew(before, bytes.size());
            return !part.reader.stopped() && !PartStopped(stop);
          });
          part.fed = partFed.bytes;
          // A reader that stopped for good is joined as it stands: the
          // reader before would have stopped there too.
          part.read = !partFed.failed && !PartStopped(stop) &&
                      (last || partFed.bytes == limit || part.reader.stopped());
        } catch (const std::bad_alloc&) {
          // The first reader reads the part instead, and meets the shortage
          // itself.
        }
      },
      [&] { fed = feed(from, cuts.front() - from); });
  Checkpoint();
  if (fed.failed) return true;
  std::uintmax_t at = from + fed.bytes;
  std::size_t i = 0;
  while (i < parts.size() && !reader.stopped() && at == cuts[i]) {
    // The parts from i on that read as the reader would: each joins where
    // the one before ends between two rows.
    std::size_t joined = i;
    if (reader.betweenRows()) {
      while (joined < parts.size() && parts[joined]->read &&
             (joined == i || parts[joined - 1]->reader.betweenRows())) {
        ++joined;
      }
    }
    if (joined > i) {
      std::vector<CsvReader*> tails;
      for (std::size_t k = i; k < joined; ++k) tails.push_back(&parts[k]->reader);
      reader.Join(tails);
      for (std::size_t k = i; k < joined; ++k) parts[k].reset();
      i = joined;
      if (i == parts.size()) return false;  // the last part read to the end
      at = cuts[i];
      continue;
    }
    // The reader reads part i itself: the progress counts what is read
    // from here on, and what the later parts read.
    std::uintmax_t later = 0;
    for (std::size_t k = i + 1; k < parts.size(); ++k) later += parts[k]->fed;
    ProgressRecount(at + later);
    parts[i].reset();
    const bool last = i + 1 == parts.size();
    const Fed own = feed(at, last ? UINTMAX_MAX : cuts[i + 1] - at);
    if (own.failed) return true;
    at += own.bytes;
    if (last) return false;
    ++i;
  }
  // The reader stopped, or read less than a part: the rest is read on from
  // where it stands.
  parts.clear();
  ProgressRecount(at);
  if (reader.stopped()) return false;
  return feed(at, UINTMAX_MAX).failed;
}

}  // namespace

std::optional<LoadedCsv> ReadCsvFile(const std::string& name, CsvPart part,
                                     std::uintmax_t readInPartsFrom, std::uintmax_t partBytes) {
  LoadedCsv loaded;
  CsvReader reader(loaded.students);
  std::optional<SessionTexts> texts = SessionTexts::ForSession();
  if (texts) reader.ConvertFromUtf8(&*texts);
  std::optional<std::vector<std::string>> warnings = ReadWholeFile(
      name, loaded.students,
      [&](const InputFile& input) {
        const bool inParts =
            part == CsvPart::Whole && input.positional() && input.size() >= readInPartsFrom;
        RosterGrowth growth(loaded.students, input.size(), UINTMAX_MAX);
        // The header first, in small pieces when the file is read in parts:
        // the later parts read rows as it says.
        const std::uintmax_t piece =
            inParts ? std::clamp<std::uintmax_t>(partBytes, 1, 1 << 16) : UINTMAX_MAX;
        Fed head;
        for (bool more = true; more;) {
          const Fed fed = FeedInBlocks(input, head.bytes, piece, [&](std::string_view bytes) {
            Checkpoint();
            const std::size_t before = loaded.students.size();
            reader.Feed(bytes);
            growth.Grew(before, bytes.size());
            more = !reader.stopped() &&
                   !((part == CsvPart::HeaderOnly || inParts) && reader.headerRead());
            return more;
          });
          head.bytes += fed.bytes;
          head.failed = fed.failed;
          more = more && !fed.failed && fed.bytes == piece;
        }
        bool failed = head.failed;
        if (inParts && !failed && !reader.stopped() && reader.headerRead()) {
          const std::size_t parts = LoadParts(input.size() - head.bytes, partBytes);
          const std::vector<std::uintmax_t> cuts = QuotesAtTheStart(input)
                                                       ? CutsOutsideQuotes(input, head.bytes, parts)
                                                       : LineCuts(input, head.bytes, parts);
          if (!cuts.empty()) {
            failed = FeedCsvInParts(input, head.bytes, cuts, reader, growth, loaded.students);
          } else {
            failed =
                FeedRows(input, head.bytes, UINTMAX_MAX, reader, growth, loaded.students).failed;
          }
        }
        if (part == CsvPart::Whole || !reader.headerRead()) reader.Finish();
        return failed;
      },
      [&] { return reader.warnings(); });
  if (!warnings) return std::nullopt;
  loaded.warnings = std::move(*warnings);
  loaded.missingColumn = reader.missingColumn();
  return loaded;
}

namespace {

template <typename Out>
void AppendValue(Out& out, std::string_view value) {
  const bool quoted = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                                         value.find_first_of(",\"\r\n") != std::string_view::npos);
  if (!quoted) {
    out += value;
    return;
  }
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void AppendCsvHeader(std::string& out) {
  out += platform::kCsvStart;
  out += "StuNo,Name,Gender,Phone,WeChat,Dormitory,Score\r\n";
}

namespace {

template <typename Out>
void AppendRecord(Out& out, const StudentView& stu) {
  AppendValue(out, stu.getNo());
  out += ',';
  AppendValue(out, stu.getName());
  out += ',';
  AppendValue(out, GenderInFile(nullptr, stu.getGender()));
  out += ',';
  AppendValue(out, stu.getPhone());
  out += ',';
  AppendValue(out, stu.getWechat());
  out += ',';
  AppendValue(out, stu.getDormitory());
  out += ',';
  AppendScore(out, stu.getScore());
  out += "\r\n";
}

}  // namespace

void AppendCsvRecord(std::string& out, const StudentView& stu) {
  AppendRecord(out, stu);
}

void AppendCsvRecord(TextBuffer& out, const StudentView& stu) {
  AppendRecord(out, stu);
}

std::string_view GenderInFile(const SheetShape* shape, const char& gender) {
  if (shape != nullptr && gender == 'M' && !shape->male.empty()) return shape->male;
  if (shape != nullptr && gender == 'F' && !shape->female.empty()) return shape->female;
  // A blank gender is what an empty value reads as.
  return gender == ' ' ? std::string_view() : std::string_view(&gender, 1);
}

void AppendCsvHeader(std::string& out, const SheetShape& shape) {
  out += platform::kCsvStart;
  for (std::size_t c = 0; c < shape.header.size(); ++c) {
    if (c > 0) out += ',';
    AppendValue(out, shape.header[c]);
  }
  out += "\r\n";
}

namespace {

template <typename Out>
void AppendShapedRecord(Out& out, const Roster& students, std::size_t i) {
  const SheetShape& shape = *students.shape();
  const StudentView stu = students[i];
  std::size_t other = 0;  // the next of the other columns
  for (std::size_t c = 0; c < shape.header.size(); ++c) {
    if (c > 0) out += ',';
    if (other < shape.others.size() && shape.others[other] == c) {
      const Roster::OtherValue value = students.Other(i, other++);
      // A number of a workbook as the spreadsheet shows it.
      AppendValue(out, value.text);
      continue;
    }
    int field = 0;
    while (field < 7 && shape.fields[field] != c) ++field;
    switch (field) {
      case kNo:
        AppendValue(out, stu.getNo());
        break;
      case kName:
        AppendValue(out, stu.getName());
        break;
      case kGender:
        AppendValue(out, GenderInFile(&shape, stu.getGender()));
        break;
      case kPhone:
        AppendValue(out, stu.getPhone());
        break;
      case kWeChat:
        AppendValue(out, stu.getWechat());
        break;
      case kDormitory:
        AppendValue(out, stu.getDormitory());
        break;
      case kScore:
        AppendScore(out, stu.getScore());
        break;
    }
  }
  out += "\r\n";
}

}  // namespace

void AppendCsvRecord(std::string& out, const Roster& students, std::size_t i) {
  AppendShapedRecord(out, students, i);
}

void AppendCsvRecord(TextBuffer& out, const Roster& students, std::size_t i) {
  AppendShapedRecord(out, students, i);
}

bool IsCsvName(std::string_view name) {
  return name.size() >= 4 && EqualsLowered(name.substr(name.size() - 4), ".csv");
}

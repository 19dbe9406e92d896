#include "formats/xlsx_reader.h"

#include <expat.h>
#include <unzip.h>

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "core/interrupt.h"
#include "core/messages.h"
#include "core/progress.h"
#include "core/text.h"
#include "formats/input_file.h"

namespace {

// ---- The zip container, read from memory ----

struct MemoryZip {
  std::string_view bytes;
  std::uint64_t at = 0;
};

voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int) {
  return opaque;
}
uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buf, uLong size) {
  auto* zip = static_cast<MemoryZip*>(stream);
  const std::uint64_t left = zip->bytes.size() - zip->at;
  const uLong taken = static_cast<uLong>(std::min<std::uint64_t>(size, left));
  std::memcpy(buf, zip->bytes.data() + zip->at, taken);
  zip->at += taken;
  return taken;
}
uLong ZCALLBACK WriteMemory(voidpf, voidpf, const void*, uLong) {
  return 0;
}
ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) {
  return static_cast<MemoryZip*>(stream)->at;
}
long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* zip = static_cast<MemoryZip*>(stream);
  std::uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = zip->at;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = zip->bytes.size();
  if (offset > zip->bytes.size() - base) return -1;
  zip->at = base + offset;
  return 0;
}
int ZCALLBACK CloseMemory(voidpf, voidpf) {
  return 0;
}
int ZCALLBACK ErrorMemory(voidpf, voidpf) {
  return 0;
}

// An open zip file in memory; closed when it goes.
class Zip {
 public:
  explicit Zip(std::string_view bytes) : memory_{bytes} {
    zlib_filefunc64_def functions{OpenMemory, ReadMemory,  WriteMemory, TellMemory,
                                  SeekMemory, CloseMemory, ErrorMemory, &memory_};
    file_ = unzOpen2_64("workbook", &functions);
  }
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;
  ~Zip() {
    if (file_ != nullptr) unzClose(file_);
  }
  bool open() const { return file_ != nullptr; }

  // Gives the bytes of the part name, piece by piece, to feed until it
  // returns false; false when there is no such part or its data is broken.
  bool Read(const std::string& name, const std::function<bool(std::string_view)>& feed) {
    if (unzLocateFile(file_, name.c_str(), 1) != UNZ_OK) return false;
    if (unzOpenCurrentFile(file_) != UNZ_OK) return false;
    char buffer[1 << 16];
    bool whole = true;
    for (;;) {
      const int got = unzReadCurrentFile(file_, buffer, sizeof buffer);
      if (got < 0) {
        whole = false;
        break;
      }
      if (got == 0) break;
      if (!feed(std::string_view(buffer, static_cast<std::size_t>(got)))) break;
    }
    // A part read to its end is checked against its checksum here.
    if (unzCloseCurrentFile(file_) != UNZ_OK) whole = false;
    return whole;
  }
  bool Has(const std::string& name) { return unzLocateFile(file_, name.c_str(), 1) == UNZ_OK; }

 private:
  MemoryZip memory_;
  unzFile file_ = nullptr;
};

// ---- XML ----

// An element's name without its namespace prefix: parts may write x:row.
std::string_view LocalName(const XML_Char* name) {
  const char* local = name;
  const char* p = name;
  for (; *p != 0; ++p) {
    if (*p == ':') local = p + 1;
  }
  return std::string_view(local, static_cast<std::size_t>(p - local));
}

// The value of the attribute named local (of one letter: r, t), its prefix
// aside; nullptr when there is none.
const XML_Char* Attribute(const XML_Char** attributes, char local) {
  for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
    const XML_Char* name = a[0];
    if (name[0] == local && name[1] == 0) return a[1];
    const std::string_view named = LocalName(name);
    if (named.size() == 1 && named[0] == local && named.data() != name) return a[1];
  }
  return nullptr;
}

const XML_Char* Attribute(const XML_Char** attributes, std::string_view local) {
  for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
    if (LocalName(a[0]) == local) return a[1];
  }
  return nullptr;
}

// Parses an XML part given in pieces; handler gets the element starts,
// ends and texts. Stop() ends the parse early.
class XmlPart {
 public:
  struct Handler {
    virtual void Start(std::string_view name, const XML_Char** attributes) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(std::string_view) {}
    virtual ~Handler() = default;
  };

  explicit XmlPart(Handler& handler) : parser_(XML_ParserCreate("UTF-8")), handler_(handler) {
    if (parser_ == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, StartElement, EndElement);
    XML_SetCharacterDataHandler(parser_, CharacterData);
    // A workbook has no use for a document type: entities declared in one
    // could make a small part expand without end.
    XML_SetStartDoctypeDeclHandler(parser_, RefuseDoctype);
  }
  XmlPart(const XmlPart&) = delete;
  XmlPart& operator=(const XmlPart&) = delete;
  ~XmlPart() { XML_ParserFree(parser_); }

  // False once the XML is broken or the parse was stopped.
  bool Feed(std::string_view bytes) {
    if (!ok_ || stopped_) return false;
    if (XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), 0) != XML_STATUS_OK) {
      ok_ = stopped_;
    }
    ThrowKept();
    return ok_ && !stopped_;
  }
  // The part's end; true when it was whole XML (or the parse was stopped).
  bool Finish() {
    if (ok_ && !stopped_ && XML_Parse(parser_, "", 0, 1) != XML_STATUS_OK) ok_ = stopped_;
    ThrowKept();
    return ok_;
  }
  void Stop() {
    stopped_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }

 private:
  // An exception does not pass through the parser, which is C: it is kept
  // and thrown again once the parser has returned.
  template <typename Call>
  static void Guarded(void* data, Call call) {
    auto* part = static_cast<XmlPart*>(data);
    if (part->exception_) return;
    try {
      call(part->handler_);
    } catch (...) {
      part->exception_ = std::current_exception();
      XML_StopParser(part->parser_, XML_FALSE);
    }
  }
  static void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    Guarded(data, [&](Handler& handler) { handler.Start(LocalName(name), attributes); });
  }
  static void XMLCALL EndElement(void* data, const XML_Char* name) {
    Guarded(data, [&](Handler& handler) { handler.End(LocalName(name)); });
  }
  static void XMLCALL CharacterData(void* data, const XML_Char* text, int length) {
    Guarded(data, [&](Handler& handler) {
      handler.Text(std::string_view(text, static_cast<std::size_t>(length)));
    });
  }
  void ThrowKept() {
    if (exception_) std::rethrow_exception(std::exchange(exception_, nullptr));
  }
  static void XMLCALL RefuseDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                    int) {
    auto* part = static_cast<XmlPart*>(data);
    part->ok_ = false;
    XML_StopParser(part->parser_, XML_FALSE);
  }

  XML_Parser parser_;
  Handler& handler_;
  bool ok_ = true;
  bool stopped_ = false;
  std::exception_ptr exception_;
};

// Parses a whole part; false when it is missing or broken.
bool ParsePart(Zip& zip, const std::string& name, XmlPart::Handler& handler) {
  XmlPart part(handler);
  bool fed = zip.Read(name, [&](std::string_view bytes) { return part.Feed(bytes); });
  return part.Finish() && fed;
}

// A value's text as the program keeps it: the escapes _xHHHH_ that the
// format writes for control characters are undone. (The CSV reader's rows
// make a line break in a field a blank.)
void AppendValueText(std::string& out, std::string_view text) {
  out.append(text);
}

void AppendUndoingEscapes(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = text.find("_x", i);
    if (at == std::string_view::npos || at + 7 > text.size() || text[at + 6] != '_') {
      AppendValueText(out, text.substr(i));
      break;
    }
    unsigned code = 0;
    const char* first = text.data() + at + 2;
    auto [end, error] = std::from_chars(first, first + 4, code, 16);
    if (error != std::errc() || end != first + 4) {
      AppendValueText(out, text.substr(i, at + 2 - i));
      i = at + 2;
      continue;
    }
    AppendValueText(out, text.substr(i, at - i));
    // As UTF-8.
    std::string character;
    if (code < 0x80) {
      character += static_cast<char>(code);
    } else if (code < 0x800) {
      character += static_cast<char>(0xC0 | (code >> 6));
      character += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      character += static_cast<char>(0xE0 | (code >> 12));
      character += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      character += static_cast<char>(0x80 | (code & 0x3F));
    }
    AppendValueText(out, character);
    i = at + 7;
  }
}

std::string UndoEscapes(std::string_view text) {
  std::string out;
  AppendUndoingEscapes(out, text);
  return out;
}

// ---- Finding the first worksheet ----

// The part that a relationship's target names, from the folder of the part
// whose relationships they are.
std::string ResolveTarget(std::string_view folder, std::string_view target) {
  std::string path;
  if (!target.empty() && target.front() == '/') {
    path = target.substr(1);
  } else {
    path = std::string(folder) + std::string(target);
  }
  // Takes out "." and "..".
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string resolved;
  for (const std::string& part : parts) resolved += (resolved.empty() ? "" : "/") + part;
  return resolved;
}

std::string FolderOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// The relationships of a part: id to target and type.
struct Relationships : XmlPart::Handler {
  struct Target {
    std::string part;
    std::string type;
  };
  std::map<std::string, Target> byId;
  std::string folder;

  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name != "Relationship") return;
    const char* id = Attribute(attributes, "Id");
    const char* target = Attribute(attributes, "Target");
    const char* type = Attribute(attributes, "Type");
    const char* mode = Attribute(attributes, "TargetMode");
    if (id == nullptr || target == nullptr ||
        (mode != nullptr && std::strcmp(mode, "External") == 0))
      return;
    byId[id] = {ResolveTarget(folder, target), type != nullptr ? type : ""};
  }
  void End(std::string_view) override {}

  // The first target whose type ends in suffix.
  const Target* OfType(std::string_view suffix) const {
    for (const auto& [id, target] : byId) {
      if (std::string_view(target.type).ends_with(suffix)) return &target;
    }
    return nullptr;
  }
};

Relationships ReadRelationships(Zip& zip, const std::string& part) {
  Relationships relationships;
  relationships.folder = FolderOf(part);
  const std::string name = FolderOf(part) + "_rels/" + part.substr(FolderOf(part).size()) + ".rels";
  ParsePart(zip, name, relationships);
  return relationships;
}

// The relationship ids of the workbook's sheets, in its order.
struct WorkbookSheets : XmlPart::Handler {
  std::vector<std::string> ids;
  void Start(std::string_view name, const XML_Char** attributes) override {
    if (name != "sheet") return;
    if (const char* id = Attribute(attributes, "id")) ids.emplace_back(id);
  }
  void End(std::string_view) override {}
};

// The shared strings, one after another in one text.
struct SharedStrings : XmlPart::Handler {
  std::string texts;
  std::vector<std::size_t> ends;
  std::string item;
  int depth = 0;     // inside si
  int phonetic = 0;  // inside a reading aid (rPh), whose text is no part of the value
  bool inText = false;

  void Start(std::string_view name, const XML_Char**) override {
    if (name == "si") {
      depth = 1;
      item.clear();
    } else if (name == "rPh") {
      ++phonetic;
    } else if (name == "t" && depth > 0 && phonetic == 0) {
      inText = true;
    }
  }
  void End(std::string_view name) override {
    if (name == "si") {
      depth = 0;
      texts += UndoEscapes(item);
      ends.push_back(texts.size());
    } else if (name == "rPh") {
      --phonetic;
    } else if (name == "t") {
      inText = false;
    }
  }
  void Text(std::string_view text) override {
    if (inText) item += text;
  }
  std::string_view At(std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : ends[i - 1];
    return std::string_view(texts).substr(start, ends[i] - start);
  }
};

// The column of a cell reference such as "BC12", from 0; -1 when it has no
// letters.
long ColumnOf(const char* reference) {
  long column = 0;
  int letters = 0;
  for (const char* p = reference; *p != 0; ++p) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    if (++letters > 3) return -1;
    column = column * 26 + (c - 'A' + 1);
  }
  return letters == 0 ? -1 : column - 1;
}

// The widest sheet a spreadsheet makes: columns A to XFD.
constexpr std::size_t kMostColumns = 16384;

// The rows of a worksheet, given as they end. The strings of a row are kept
// from one row to the next, so that reading a cell allocates nothing.
struct SheetCells : XmlPart::Handler {
  const SharedStrings& shared;
  const std::function<bool(const SheetRow&)>& give;
  XmlPart* part = nullptr;
  SheetRow row;
  std::size_t lastRow = 0;
  bool inRow = false;
  bool stopped = false;

  // The cell in progress.
  enum class Type { Number, Shared, Inline, Boolean, Text };
  bool inCell = false;
  long column = -1;
  std::size_t nextColumn = 0;
  Type type = Type::Number;
  std::string value;  // of v
  std::string inline_;
  bool inValue = false;
  bool inInlineText = false;
  int phonetic = 0;

  SheetCells(const SharedStrings& strings, const std::function<bool(const SheetRow&)>& row)
      : shared(strings), give(row) {}

  // The elements that matter, told apart by their names' length and first
  // letter first: a sheet has millions of them.
  enum class Element { Cell, Text, Value, Row, Phonetic, Other };
  static Element Named(std::string_view name) {
    switch (name.size()) {
      case 1:
        return name[0] == 'c'   ? Element::Cell
               : name[0] == 't' ? Element::Text
               : name[0] == 'v' ? Element::Value
                                : Element::Other;
      case 3:
        return name == "row" ? Element::Row : name == "rPh" ? Element::Phonetic : Element::Other;
      default:
        return Element::Other;
    }
  }

  static Type TypeNamed(const char* t) {
    if (t == nullptr) return Type::Number;
    if (t[0] == 's' && t[1] == 0) return Type::Shared;
    if (t[0] == 'n' && t[1] == 0) return Type::Number;
    if (t[0] == 'b' && t[1] == 0) return Type::Boolean;
    if (std::strcmp(t, "inlineStr") == 0) return Type::Inline;
    return Type::Text;  // str, e, d
  }

  void Start(std::string_view name, const XML_Char** attributes) override {
    if (stopped) return;
    const Element element = Named(name);
    if (element == Element::Cell) {
      if (!inRow) return;
      inCell = true;
      const char* r = Attribute(attributes, 'r');
      column = r != nullptr ? ColumnOf(r) : -1;
      if (column < 0) column = static_cast<long>(nextColumn);
      type = TypeNamed(Attribute(attributes, 't'));
      value.clear();
      inline_.clear();
    } else if (element == Element::Text) {
      if (inCell && phonetic == 0) inInlineText = true;
    } else if (element == Element::Value) {
      if (inCell) inValue = true;
    } else if (element == Element::Row) {
      inRow = true;
      std::size_t number = lastRow + 1;
      if (const char* r = Attribute(attributes, 'r')) {
        std::size_t given = 0;
        auto [end, error] = std::from_chars(r, r + std::strlen(r), given);
        if (error == std::errc() && *end == 0 && given > lastRow) number = given;
      }
      row.number = number;
      for (std::size_t i = 0; i < row.width; ++i) {
        row.values[i].clear();
        row.numbers[i] = std::numeric_limits<double>::quiet_NaN();
      }
      row.width = 0;
      nextColumn = 0;
    } else if (element == Element::Phonetic) {
      if (inCell) ++phonetic;
    }
  }

  void End(std::string_view name) override {
    if (stopped) return;
    const Element element = Named(name);
    if (element == Element::Cell) {
      if (!inCell) return;
      inCell = false;
      EndCell();
    } else if (element == Element::Text) {
      inInlineText = false;
    } else if (element == Element::Value) {
      inValue = false;
    } else if (element == Element::Row) {
      if (!inRow) return;
      inRow = false;
      lastRow = row.number;
      bool any = false;
      for (std::size_t i = 0; i < row.width && !any; ++i) any = !row.values[i].empty();
      if (any && !give(row)) {
        stopped = true;
        part->Stop();
      }
    } else if (element == Element::Phonetic) {
      --phonetic;
    }
  }

  void Text(std::string_view text) override {
    if (inValue) value += text;
    if (inInlineText) inline_ += text;
  }

  void EndCell() {
    const std::size_t at = static_cast<std::size_t>(column);
    nextColumn = at + 1;
    if (at >= kMostColumns) return;
    if (row.values.size() <= at) {
      row.values.resize(at + 1);
      row.numbers.resize(at + 1, std::numeric_limits<double>::quiet_NaN());
    }
    row.width = std::max(row.width, at + 1);
    std::string& shown = row.values[at];
    shown.clear();
    double& number = row.numbers[at];
    number = std::numeric_limits<double>::quiet_NaN();
    switch (type) {
      case Type::Shared: {
        std::size_t index = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
        if (error == std::errc() && end == value.data() + value.size() &&
            index < shared.ends.size())
          shown = shared.At(index);
        break;
      }
      case Type::Inline:
        AppendUndoingEscapes(shown, inline_);
        break;
      case Type::Boolean:
        shown = value == "1" ? "TRUE" : value == "0" ? "FALSE" : value;
        break;
      case Type::Text:
        AppendUndoingEscapes(shown, value);
        break;
      case Type::Number: {
        double parsed = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (!value.empty() && error == std::errc() && end == value.data() + value.size() &&
            std::isfinite(parsed)) {
          number = parsed;
          shown = ShownNumber(parsed);
        } else {
          AppendUndoingEscapes(shown, value);
        }
        break;
      }
    }
  }
};

// Gives the bytes of the part name to feed as Zip::Read does, but inflates
// them on a thread of its own while feed parses what came before: a large
// sheet is read in about the time its parse takes. Where no thread can be
// started, the part is read on this one.
bool InflateAlongside(Zip& zip, const std::string& name,
                      const std::function<bool(std::string_view)>& feed) {
  constexpr std::size_t kPieces = 8;  // waiting to be parsed, at most
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> pieces;
  std::vector<std::string> spare;
  bool inflated = false;  // the inflating thread has ended
  bool whole = false;     // and read the part whole
  bool stop = false;      // the parse wants no more
  auto inflate = [&] {
    bool read = false;
    try {
      read = zip.Read(name, [&](std::string_view bytes) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop || pieces.size() < kPieces; });
        if (stop) return false;
        std::string piece;
        if (!spare.empty()) {
          piece = std::move(spare.back());
          spare.pop_back();
        }
        piece.assign(bytes);
        pieces.push_back(std::move(piece));
        changed.notify_all();
        return true;
      });
    } catch (const std::bad_alloc&) {
      read = false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    inflated = true;
    whole = read;
    changed.notify_all();
  };
  std::optional<std::jthread> thread;
  try {
    thread.emplace(inflate);
  } catch (const std::system_error&) {
    return zip.Read(name, feed);
  }
  // However the parse ends, the inflating thread is told to stop, and joined.
  struct Stopper {
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& stop;
    std::optional<std::jthread>& thread;
    ~Stopper() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        changed.notify_all();
      }
      thread.reset();
    }
  } stopper{mutex, changed, stop, thread};
  std::string piece;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!piece.empty()) spare.push_back(std::move(piece));
      changed.wait(lock, [&] { return inflated || !pieces.empty(); });
      if (pieces.empty()) return whole;
      piece = std::move(pieces.front());
      pieces.pop_front();
      changed.notify_all();
    }
    if (!feed(piece)) return true;  // the parse stopped: what it had was whole
  }
}

}  // namespace

std::string ShownNumber(double value) {
  if (value == 0) return "0";  // -0 too
  char buffer[64];
  std::to_chars_result written;
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
  } else {
    written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  }
  return std::string(buffer, written.ptr);
}

namespace {

bool EndsInLowered(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         EqualsLowered(name.substr(name.size() - ending.size()), ending);
}

}  // namespace

bool IsXlsxName(std::string_view name) {
  return EndsInLowered(name, ".xlsx");
}

bool IsOtherSpreadsheetName(std::string_view name) {
  return EndsInLowered(name, ".xls") || EndsInLowered(name, ".ods") ||
         EndsInLowered(name, ".numbers");
}

bool LooksLikeZip(std::string_view bytes) {
  return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06");
}

SheetReading ReadSheetRows(std::string_view workbook,
                           const std::function<bool(const SheetRow&)>& row) {
  SheetReading reading;
  if (!LooksLikeZip(workbook)) return {SheetRefusal::NotZip, 0, false};
  Zip zip(workbook);
  if (!zip.open()) return {SheetRefusal::NotZip, 0, false};

  // The package names its workbook; a package without that part of it is
  // read from where workbooks usually are.
  std::string workbookPart = "xl/workbook.xml";
  const Relationships package = ReadRelationships(zip, "");
  if (const Relationships::Target* office = package.OfType("/officeDocument")) {
    workbookPart = office->part;
  }
  WorkbookSheets sheets;
  if (!ParsePart(zip, workbookPart, sheets)) return {SheetRefusal::NoWorksheet, 0, false};
  const Relationships parts = ReadRelationships(zip, workbookPart);
  std::string sheetPart;
  if (!sheets.ids.empty()) {
    auto found = parts.byId.find(sheets.ids.front());
    if (found != parts.byId.end()) sheetPart = found->second.part;
  }
  if (sheetPart.empty() || !zip.Has(sheetPart)) return {SheetRefusal::NoWorksheet, 0, false};

  SharedStrings shared;
  if (const Relationships::Target* strings = parts.OfType("/sharedStrings")) {
    ParsePart(zip, strings->part, shared);  // what it holds before a break is used
  }

  SheetCells cells(shared, row);
  XmlPart part(cells);
  cells.part = &part;
  const bool fed = InflateAlongside(zip, sheetPart, [&](std::string_view bytes) {
    Checkpoint();
    return part.Feed(bytes);
  });
  const bool whole = part.Finish();
  if (!cells.stopped && (!fed || !whole)) {
    reading.broken = true;
    reading.brokenAt = cells.inRow ? cells.row.number : cells.lastRow + 1;
  }
  return reading;
}

LoadedSheet ReadXlsx(std::string_view workbook, CsvPart part, SessionTexts* texts) {
  LoadedSheet sheet;
  CsvReader reader(sheet.loaded.students);
  reader.ConvertFromUtf8(texts);
  try {
    const SheetReading reading = ReadSheetRows(workbook, [&](const SheetRow& row) {
      reader.Row(row.values, row.numbers, row.number, row.width);
      return !reader.stopped() && !(part == CsvPart::HeaderOnly && reader.headerRead());
    });
    sheet.refusal = reading.refusal;
    if (reading.refusal != SheetRefusal::None) return sheet;
    reader.FinishRows();
    sheet.loaded.warnings = reader.warnings();
    if (reading.broken && reader.headerRead() && reader.missingColumn() == nullptr) {
      sheet.loaded.warnings.push_back(LineWarning(
          reading.brokenAt,
          Translated("the workbook is damaged here; the students before it were read")));
    }
    sheet.loaded.students.ReleaseSpare();
  } catch (const std::bad_alloc&) {
    sheet.loaded.warnings = reader.warnings();
    sheet.loaded.warnings.push_back(Translated(kNoMemoryWarning));
  }
  sheet.loaded.missingColumn = reader.missingColumn();
  return sheet;
}

std::optional<LoadedSheet> ReadXlsxFile(const std::string& name, CsvPart part) {
  std::optional<InputFile> input = InputFile::Open(name);
  if (!input) return std::nullopt;
  std::string bytes;
  bool failed = false;
  {
    bytes.reserve(static_cast<std::size_t>(input->size()));
    char buffer[1 << 16];
    for (;;) {
      Checkpoint();
      const long got = input->Read(buffer, sizeof buffer, bytes.size());
      if (got < 0) failed = true;
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
      ProgressAdd(static_cast<std::size_t>(got));
    }
  }
  std::optional<SessionTexts> texts = SessionTexts::ForSession();
  LoadedSheet sheet = ReadXlsx(bytes, part, texts ? &*texts : nullptr);
  if (failed && sheet.refusal == SheetRefusal::None)
    sheet.loaded.warnings.push_back(Translated(kReadErrorWarning));
  return sheet;
}

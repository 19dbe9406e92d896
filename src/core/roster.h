// The roster: the one ordered sequence of students that every command works
// on.
//
// A roster of millions is kept compact: each student is a small record (its
// gender, its score and where its texts are), and the texts of all students
// lie in a few large blocks, copied there once. Commands read students as
// views; sorting and deleting move records, never texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/student.h"

// Students' texts in large blocks that never move, so that records can point
// into them for as long as the blocks are kept.
class TextBlocks {
  friend class Roster;

 public:
  TextBlocks() = default;
  TextBlocks(TextBlocks&& other) noexcept;
  TextBlocks& operator=(TextBlocks&& other) noexcept;

  // Where size bytes go; kSlack bytes after them may be written over too.
  char* Room(std::size_t size) {
    MakeRoom(size);
    return next_;
  }
  // Makes sure that texts of size bytes in all go where Room says without
  // a new block: the one step of a change of many texts that can fail.
  void MakeRoom(std::size_t size) {
    if (size + kSlack > static_cast<std::size_t>(end_ - next_)) NewBlock(size + kSlack);
  }
  // Marks size bytes at Room() as taken.
  void Take(std::size_t size) { next_ += size; }
  // The next block holds at least bytes, up to the largest block: a load that
  // knows how much text is coming asks for it at once.
  void ExpectBytes(std::size_t bytes) {
    nextBlockSize_ = std::max(nextBlockSize_, std::min(bytes, kLargestBlock));
  }
  // Asks the system at once for the memory of the next bytes of text.
  void Prepare(std::size_t bytes);
  // Gives back the memory of the current block that no text uses yet.
  void ReleaseSpare();
  // Keeps other's blocks alive with these.
  void Adopt(TextBlocks&& other);
  void Clear();

  // Where the blocks lie, in the order they were made. A text lies within
  // one block; blocks of at most kLargestBlock (but for a single long text)
  // let a new layout give them back one by one.
  struct Range {
    const char* begin;
    const char* end;
  };
  std::vector<Range> Ranges() const;
  // Gives back the memory of block i (as Ranges numbers it): no text in it is
  // used any more. No more texts go to the block being filled.
  void Free(std::size_t i);
  // No more texts go to the block being filled; then threads may give back
  // distinct blocks at once (FreeBlock, as Free).
  void StopFilling() { next_ = end_ = prepared_ = nullptr; }
  void FreeBlock(std::size_t i) { blocks_[i].bytes.reset(); }
  // Gives up every block for block, of size bytes, which holds all texts now.
  void ReplaceAll(std::unique_ptr<char[]> block, std::size_t size);

  static constexpr std::size_t kSlack = 16;
  static constexpr std::size_t kLargestBlock = std::size_t{8} << 20;

 private:
  void NewBlock(std::size_t atLeast);

  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size;
  };
  std::vector<Block> blocks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  char* prepared_ = nullptr;  // the current block's memory is asked for up to here
  std::size_t nextBlockSize_ = 1 << 16;
};

// How a spreadsheet file (CSV or .xlsx) that a roster came from laid out its
// columns, so that saving to one writes them back as they were: the names
// the file gave them, the columns beside the seven fields, and the words it
// wrote for the genders.
struct SheetShape {
  std::vector<std::string> header;  // every column's name, in the file's order
  std::size_t fields[7] = {};       // the column of each field, in the writer's order
  std::vector<std::size_t> others;  // the columns that are no field, in order
  std::string male;                 // what the file wrote for M; empty: the letter
  std::string female;               // the same for F
};

class Roster {
  struct Record;

 public:
  Roster() = default;
  explicit Roster(const std::vector<Student>& students);
  Roster(Roster&&) noexcept = default;
  // Puts other's students in place of these: a change (see revision).
  Roster& operator=(Roster&& other) noexcept;

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  StudentView operator[](std::size_t i) const { return records_[i].View(); }

  // Walks the students in order, giving a view of each.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = StudentView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = StudentView;

    explicit Iterator(const Record* at) : at_(at) {}
    StudentView operator*() const { return at_->View(); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    const Record* at_;
  };
  Iterator begin() const { return Iterator(records_.data()); }
  Iterator end() const { return Iterator(records_.data() + records_.size()); }

  // Appends a copy of stu; its texts are copied into the roster's blocks.
  void Add(const StudentView& stu);
  // The same for texts inside a buffer that may be read kReadAhead bytes past
  // the end of each text: short texts are then copied in one fixed-size move.
  // The file reader's hot path.
  static constexpr std::size_t kReadAhead = 16;
  void AddReadingAhead(const StudentView& stu);
  // Puts a copy of stu in place of the student at i. The old texts' space is
  // kept until the roster is emptied or replaced.
  void Replace(std::size_t i, const StudentView& stu);
  // Puts a copy of changed(student) in place of the student at each of
  // positions, which ascend; one given more than once is changed once. All
  // of them change, or (when memory runs out) none. The view that changed
  // returns may point into the student it was given.
  void ReplaceEach(const std::vector<std::size_t>& positions,
                   const std::function<StudentView(const StudentView&)>& changed);
  // Removes the students at the marked positions, keeping the order of the
  // rest; returns how many were removed. Allocates nothing.
  std::size_t RemoveWhere(const std::vector<bool>& marked);
  // Puts the students in a new order: from[i] is the position of the student
  // that belongs at i. from is used up. The texts are laid out again in the
  // new order where there is memory for it, so that every later walk reads
  // them in order, as after a load. The students move in buckets of
  // 1 << bucketShift consecutive new positions (0: as suits the roster's
  // size; at most 1 << 16), on every core; tests make them small. Never fails: without the memory
  // for a new layout, only the records move (but for a roster that keeps other columns, which may
  // run out of memory before anything moves). The move counts kReorderUnits a student on the long
  // work at hand (core/progress.h), as it goes.
  template <typename Position>
  void Reorder(std::vector<Position>& from, unsigned bucketShift = 0);
  // The same from the other side: to[i] is the new position of the student
  // at i, for each of the size() students; to is used up and given back
  // before the students are put in order within their buckets. A sort that
  // knows where each student goes saves Reorder the array it makes of from.
  template <typename Position>
  void ReorderTo(std::unique_ptr<Position[]> to, unsigned bucketShift = 0);
  static constexpr std::size_t kReorderUnits = 20;
  // Appends the students of each of tails in turn, whose texts and other
  // values it takes over, and empties the tails; when memory runs out, all
  // stay as they were. The tails keep no other values, or those of this
  // roster's shape.
  void Append(const std::vector<Roster*>& tails);
  // Makes room for this many students and their texts in all.
  void Reserve(std::size_t students, std::size_t textBytes);
  // Asks the system at once for the memory of this many more students and
  // bytes of text than the roster holds: a load of millions would otherwise
  // take its memory one page fault at a time.
  void Prepare(std::size_t students, std::size_t textBytes);
  // Gives back the memory that was asked for ahead and not used: a load
  // makes room for what the file's size promises.
  void ReleaseSpare();
  // Empties the roster and gives its memory back, its shape with it.
  void Clear();

  // The shape of the spreadsheet file the students were loaded from;
  // nullptr when they came from no such file. Set by the reader at the
  // header, before the first student.
  const SheetShape* shape() const { return shape_.get(); }
  void SetShape(std::shared_ptr<const SheetShape> shape);
  // The values of the shape's other columns for the student added last, in
  // their order; number says which of them a workbook held as numbers (a
  // number's text is then its shortest exact form). A student added without
  // them has empty values there. The values move with the student through
  // sorts and deletions, and stay when it is changed. A roster whose shape
  // has no other columns keeps nothing per student.
  void KeepOthers(const std::vector<std::string_view>& values, const std::vector<bool>& number);
  struct OtherValue {
    std::string_view text;
    bool number = false;
  };
  // The value of student i in the shape's k-th other column.
  OtherValue Other(std::size_t i, std::size_t k) const;

  std::vector<Student> ToStudents() const;

  // Whether the students changed since they were loaded or saved: after an
  // add, a change, a deletion, a sort of a roster that held students, or
  // emptying one.
  bool unsavedChanges() const { return unsaved_; }
  // Counts the changes to the students, a new roster put in place of them
  // included. Every change either happens whole or not at all (when memory
  // runs out), so a command that ran out of memory tells by it whether it
  // changed the roster before.
  std::uint64_t revision() const { return revision_; }
  // The file the roster was last loaded from or saved to; empty when none.
  const std::string& file() const { return file_; }
  // The roster now holds what file holds: it was just loaded from or saved
  // to it.
  void Matches(std::string file) noexcept {
    file_ = std::move(file);
    unsaved_ = false;
  }

 private:
  // A student as stored: the number, name, phone, account id and dormitory
  // lie one after another at texts, their lengths beside them.
  struct Record {
    // Not cleared when made: a load writes every field of millions at once.
    Record() {}

    const char* texts;
    double score;
    std::uint8_t lengths[5];  // kLong in lengths[0]: the lengths come first at texts
    char gender;
    // Room the record has anyway: while the students are put in a new
    // order, where the record goes within its bucket.
    std::uint16_t slot;

    StudentView View() const {
      const char* p = texts;
      std::size_t length[5];
      if (lengths[0] != kLong) {
        for (int k = 0; k < 5; ++k) length[k] = lengths[k];
      } else {
        std::memcpy(length, p, sizeof length);
        p += sizeof length;
      }
      std::string_view text[5];
      for (int k = 0; k < 5; ++k) {
        text[k] = std::string_view(p, length[k]);
        p += length[k];
      }
      return StudentView(text[0], text[1], gender, text[2], text[3], text[4], score);
    }
  };
  static constexpr std::uint8_t kLong = 255;

  // The bytes a record's texts take at its texts, the lengths before them
  // included; at holds them (texts, or a copy of them).
  static std::size_t TextBytes(const Record& record, const char* at) {
    if (record.lengths[0] != kLong) {
      std::size_t total = 0;
      for (std::uint8_t length : record.lengths) total += length;
      return total;
    }
    std::size_t length[5];
    std::memcpy(length, at, sizeof length);
    return sizeof length + length[0] + length[1] + length[2] + length[3] + length[4];
  }

  struct Relayout;
  template <typename Position>
  void MoveTo(std::unique_ptr<Position[]> to, unsigned bucketShift);
  template <typename Position>
  void PlanRelayout(const Position* to, Relayout& layout);
  template <typename Position>
  void Scatter(const Position* to, Relayout& layout);
  void OrderBucket(std::size_t b, Relayout& layout, char* area, std::size_t part);
  template <typename Position>
  void Permute(std::vector<Position>& from);
  template <typename Position>
  void PermuteTo(Position* to);
  // Puts the rows of other values in the students' new order: order holds
  // the positions they come from, or (isTo) the ones they go to.
  template <typename Position>
  void ReorderOthers(const Position* order, bool isTo);

  // Marks a change of the students.
  void Changed() {
    unsaved_ = true;
    ++revision_;
  }

  // The bytes that Keep takes for stu's texts.
  static std::size_t StoredBytes(const StudentView& stu);

  enum class Copy { Exact, ReadingAhead };
  template <Copy copy>
  void Keep(const StudentView& stu, Record& record);
  template <Copy copy>
  void AddCopying(const StudentView& stu);

  // Whether each student has a row of other values (extraRow_ runs beside
  // records_).
  bool KeepsOthers() const { return shape_ != nullptr && !shape_->others.empty(); }
  static constexpr std::uint32_t kNoOthers = UINT32_MAX;

  std::vector<Record> records_;
  std::size_t preparedRecords_ = 0;
  std::shared_ptr<const SheetShape> shape_;
  std::vector<std::uint32_t> extraRow_;  // each student's row of other values, or kNoOthers
  std::string extraTexts_;               // the rows' values one after another, each after
                                         // its kind: 'n' a number, 't' a text
  std::vector<std::size_t> extraEnds_;   // where each value ends; a row has others.size()
  TextBlocks texts_;
  bool unsaved_ = false;
  std::uint64_t revision_ = 0;
  std::string file_;
};

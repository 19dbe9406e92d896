/*
 * Keeps students as small fixed-size records in one vector, with their texts end to end in large
 * blocks that the records point into. Adding writes the texts first and then completes the record;
 * removing and reordering move records alone, so texts no longer used stay in the blocks until
 * Clear. Blocks never move once made, which keeps the pointers good when the vector grows or
 * another roster's blocks are taken over. Reserve, Prepare and ReleaseSpare only steer memory
 * around a large load.
 */
#include "roster.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/memory.h"
#include "text.h"

Roster STU;

namespace {

// Asks for huge pages for a large range where they are free.
void AdviseHugePages(const void* start, const void* end) {
  constexpr std::size_t kWorthIt = std::size_t{4} << 20;
  const auto bytes =
      static_cast<std::size_t>(static_cast<const char*>(end) - static_cast<const char*>(start));
  if (bytes >= kWorthIt && platform::HugePagesAreFree(bytes)) {
    platform::AdviseMemory(start, end, platform::MemoryAdvice::HugePages);
  }
}

}  // namespace

// The plain pointers must be emptied by hand: left alone, they would still lead other into blocks
// that it no longer owns.
TextBlocks::TextBlocks(TextBlocks&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      prepared_(std::exchange(other.prepared_, nullptr)),
      nextBlockSize_(other.nextBlockSize_) {}

TextBlocks& TextBlocks::operator=(TextBlocks&& other) noexcept {
  blocks_ = std::move(other.blocks_);
  next_ = std::exchange(other.next_, nullptr);
  end_ = std::exchange(other.end_, nullptr);
  prepared_ = std::exchange(other.prepared_, nullptr);
  nextBlockSize_ = other.nextBlockSize_;
  return *this;
}

// Whatever is left of the block before goes unused. Sizes double up to 64 MiB: after a block of 1
// MiB the next is 2 MiB. A larger request gets its full size, and one of 10 MiB makes the next
// step 10 MiB too.
void TextBlocks::NewBlock(std::size_t atLeast) {
  constexpr std::size_t kLargestStep = std::size_t{64} << 20;
  std::size_t size = std::max(atLeast, nextBlockSize_);
  // Memory is not initialised: only the bytes written are ever touched.
  blocks_.emplace_back(new char[size]);
  next_ = blocks_.back().get();
  end_ = next_ + size;
  prepared_ = next_;
  AdviseHugePages(next_, end_);
  nextBlockSize_ = std::min(std::max(nextBlockSize_, size / 2) * 2, kLargestStep);
}

// Stays within the current block and never makes one. With next_ at 100, prepared_ at 300 and 500
// bytes asked for, only 300 to 600 is populated.
void TextBlocks::Prepare(std::size_t bytes) {
  char* until = next_ + std::min(bytes, static_cast<std::size_t>(end_ - next_));
  if (until <= prepared_) return;
  platform::AdviseMemory(std::max(prepared_, next_), until, platform::MemoryAdvice::Populate);
  prepared_ = until;
}

void TextBlocks::ReleaseSpare() {
  if (next_ == nullptr) return;
  platform::AdviseMemory(next_ + kSlack, end_, platform::MemoryAdvice::Release);
  // Drawn back so that a later Prepare populates the released part again.
  prepared_ = std::min(prepared_, next_ + kSlack);
}

// Takes the blocks over without copying a text. Writing goes on in this object's own current
// block, so the free end of other's is never filled and is released first.
void TextBlocks::Adopt(TextBlocks&& other) {
  other.ReleaseSpare();
  blocks_.reserve(blocks_.size() + other.blocks_.size());
  for (std::unique_ptr<char[]>& block : other.blocks_) blocks_.push_back(std::move(block));
  other = TextBlocks();
}

void TextBlocks::Clear() {
  *this = TextBlocks();
}

Roster::Roster(const std::vector<Student>& students) {
  records_.reserve(students.size());
  for (const Student& stu : students) Add(stu);
  // Add has set the mark for each student, so it is cleared last.
  unsaved_ = false;
}

// Copies the texts of stu into the blocks and fills its record.
template <Roster::Copy copy>
void Roster::Keep(const StudentView& stu, Record& record) {
  static_assert(sizeof(void*) != 8 || sizeof(Record) == 24, "a record takes 24 bytes");
  const std::string_view text[5] = {stu.getNo(), stu.getName(), stu.getPhone(), stu.getWechat(),
                                    stu.getDormitory()};
  std::size_t length[5];
  std::size_t total = 0;
  bool small = true;
  for (int k = 0; k < 5; ++k) {
    length[k] = text[k].size();
    total += length[k];
    // A length of kLong or more does not go in its byte, as kLong there marks a record whose full
    // lengths stand before its texts.
    small = small && length[k] < kLong;
  }
  // Texts of 8, 6, 11, 0 and 5 bytes take 30 bytes. With 300 in place of the 6, a header of five
  // lengths is added, 40 bytes where size_t has 8: 364 in all.
  const std::size_t header = small ? 0 : sizeof length;
  char* out = texts_.Room(header + total);
  record.texts = out;
  record.score = stu.getScore();
  record.gender = stu.getGender();
  if (small) {
    for (int k = 0; k < 5; ++k) record.lengths[k] = static_cast<std::uint8_t>(length[k]);
  } else {
    record.lengths[0] = kLong;
    // Copied as bytes, since out may not be aligned for size_t.
    std::memcpy(out, length, sizeof length);
    out += header;
  }
  for (int k = 0; k < 5; ++k) {
    // The blocks leave room past the texts, and the source can be read
    // ahead: a short text moves in one piece of fixed size.
    if (copy == Copy::ReadingAhead && length[k] <= kReadAhead) {
      static_assert(kReadAhead <= TextBlocks::kSlack);
      // The surplus bytes are overwritten by the next text, or fall into the slack after the last,
      // so the texts must be written in ascending order.
      std::memcpy(out, text[k].data(), kReadAhead);
    } else {
      std::memcpy(out, text[k].data(), length[k]);
    }
    out += length[k];
  }
  texts_.Take(header + total);
}

// Writes the record in place at the end: a load makes millions of them.
template <Roster::Copy copy>
void Roster::AddCopying(const StudentView& stu) {
  unsaved_ = true;
  Record& record = records_.emplace_back();
  try {
    Keep<copy>(stu, record);
  } catch (...) {  // no memory for the texts: the student is not added
    records_.pop_back();
    throw;
  }
}

void Roster::Add(const StudentView& stu) {
  AddCopying<Copy::Exact>(stu);
}

// Every text of stu must be readable for kReadAhead bytes from its start, even where it is
// shorter.
void Roster::AddReadingAhead(const StudentView& stu) {
  AddCopying<Copy::ReadingAhead>(stu);
}

void Roster::Replace(std::size_t i, const StudentView& stu) {
  unsaved_ = true;
  // Filled apart, so that the old record stays whole if there is no memory for the new texts.
  Record record;
  Keep<Copy::Exact>(stu, record);
  records_[i] = record;
}

// Keeps the order of those that stay; marked needs an entry for every student. With the second and
// fourth of four marked, the third moves to the second place and 2 is returned.
std::size_t Roster::RemoveWhere(const std::vector<bool>& marked) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (!marked[i]) records_[kept++] = records_[i];
  }
  std::size_t removed = records_.size() - kept;
  records_.resize(kept);
  unsaved_ = unsaved_ || removed > 0;
  return removed;
}

// from[i] is the present position of the record that shall stand at i, and must be a permutation:
// {2, 0, 1} turns A, B, C into C, A, B. It is used up, ending as the identity, which is also how
// later starts skip finished cycles.
template <typename Position>
void Roster::Reorder(std::vector<Position>& from) {
  unsaved_ = true;
  // Follows each cycle of the permutation, moving every record once; a walk
  // runs some steps ahead of the moves and asks for the records it meets
  // early, so that the waits for memory overlap.
  constexpr std::size_t kAhead = 16;
  std::size_t ahead[kAhead];
  for (std::size_t start = 0; start < from.size(); ++start) {
    if (from[start] == start) continue;
    const Record held = records_[start];
    std::size_t walked = start, first = 0, count = 0;
    bool walkedAround = false;
    std::size_t at = start;
    for (;;) {
      // The walk reads each entry of from before the moves below overwrite it; ahead is a ring of
      // the positions between the two.
      while (!walkedAround && count < kAhead) {
        std::size_t next = from[walked];
        if (next == start) {
          walkedAround = true;
          break;
        }
        platform::Prefetch(&records_[next]);
        ahead[(first + count++) % kAhead] = next;
        walked = next;
      }
      if (count == 0) break;
      std::size_t source = ahead[first];
      first = (first + 1) % kAhead;
      --count;
      records_[at] = records_[source];
      from[at] = static_cast<Position>(at);
      at = source;
    }
    // The cycle's last place takes the record that its first move overwrote.
    records_[at] = held;
    from[at] = static_cast<Position>(at);
  }
}
template void Roster::Reorder(std::vector<std::uint32_t>& from);
template void Roster::Reorder(std::vector<std::size_t>& from);

void Roster::Append(Roster&& tail) {
  records_.insert(records_.end(), tail.records_.begin(), tail.records_.end());
  texts_.Adopt(std::move(tail.texts_));
  // The blocks have changed owner by now, so this frees none of the texts.
  tail.Clear();
}

void Roster::Reserve(std::size_t students, std::size_t textBytes) {
  if (students > records_.capacity()) preparedRecords_ = 0;  // the records move
  records_.reserve(students);
  AdviseHugePages(records_.data(), records_.data() + records_.capacity());
  texts_.ExpectBytes(textBytes);
}

void Roster::Prepare(std::size_t students, std::size_t textBytes) {
  // Held to the capacity, so that nothing is reallocated here.
  std::size_t until = std::min(records_.capacity(), records_.size() + students);
  if (until > preparedRecords_) {
    platform::AdviseMemory(records_.data() + std::max(preparedRecords_, records_.size()),
                           records_.data() + until, platform::MemoryAdvice::Populate);
    preparedRecords_ = until;
  }
  texts_.Prepare(textBytes);
}

void Roster::ReleaseSpare() {
  platform::AdviseMemory(records_.data() + records_.size(), records_.data() + records_.capacity(),
                         platform::MemoryAdvice::Release);
  preparedRecords_ = records_.size();
  texts_.ReleaseSpare();
}

void Roster::Clear() {
  // Must come before the records go; clearing an empty roster is no change.
  unsaved_ = unsaved_ || !records_.empty();
  // The swap gives the memory back, where clear() would keep the capacity.
  std::vector<Record>().swap(records_);
  preparedRecords_ = 0;
  texts_.Clear();
}

std::vector<Student> Roster::ToStudents() const {
  std::vector<Student> students;
  students.reserve(size());
  for (const StudentView& stu : *this) students.emplace_back(stu);
  return students;
}

std::string ToLower(std::string str) {
  for (char& c : str) c = LowerAscii(c);
  return str;
}

// Gives NaN when no number can be read, which equals nothing, not even itself.
double toDouble(std::string str) {
  return ReadLeadingNumber(str).value_or(std::numeric_limits<double>::quiet_NaN());
}

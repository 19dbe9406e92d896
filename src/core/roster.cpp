#include "core/roster.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "core/progress.h"
#include "core/text.h"
#include "core/work_pool.h"
#include "platform/memory.h"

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

void TextBlocks::NewBlock(std::size_t atLeast) {
  std::size_t size = std::max(atLeast, nextBlockSize_);
  // Memory is not initialised: only the bytes written are ever touched. The
  // block is owned before the list grows, which can fail too.
  std::unique_ptr<char[]> bytes(new char[size]);
  blocks_.push_back({std::move(bytes), size});
  next_ = blocks_.back().bytes.get();
  end_ = next_ + size;
  prepared_ = next_;
  platform::AdviseHugePages(next_, end_);
  nextBlockSize_ = std::min(std::max(nextBlockSize_, size / 2) * 2, kLargestBlock);
}

void TextBlocks::Prepare(std::size_t bytes) {
  char* until = next_ + std::min(bytes, static_cast<std::size_t>(end_ - next_));
  if (until <= prepared_) return;
  platform::AdviseMemory(std::max(prepared_, next_), until, platform::MemoryAdvice::Populate);
  prepared_ = until;
}

void TextBlocks::ReleaseSpare() {
  if (next_ == nullptr) return;
  platform::AdviseMemory(next_ + kSlack, end_, platform::MemoryAdvice::Release);
  prepared_ = std::min(prepared_, next_ + kSlack);
}

void TextBlocks::Adopt(TextBlocks&& other) {
  other.ReleaseSpare();
  blocks_.reserve(blocks_.size() + other.blocks_.size());  // nothing when made room for
  for (Block& block : other.blocks_) blocks_.push_back(std::move(block));
  other = TextBlocks();
}

std::vector<TextBlocks::Range> TextBlocks::Ranges() const {
  std::vector<Range> ranges;
  ranges.reserve(blocks_.size());
  for (const Block& block : blocks_)
    ranges.push_back({block.bytes.get(), block.bytes.get() + block.size});
  return ranges;
}

void TextBlocks::Free(std::size_t i) {
  StopFilling();
  FreeBlock(i);
}

void TextBlocks::ReplaceAll(std::unique_ptr<char[]> block, std::size_t size) {
  blocks_.clear();
  blocks_.push_back({std::move(block), size});
  next_ = end_ = prepared_ = nullptr;
}

void TextBlocks::Clear() {
  *this = TextBlocks();
}

Roster::Roster(const std::vector<Student>& students) {
  records_.reserve(students.size());
  for (const Student& stu : students) Add(stu);
  unsaved_ = false;
}

Roster& Roster::operator=(Roster&& other) noexcept {
  const std::uint64_t revision = revision_;
  records_ = std::move(other.records_);
  preparedRecords_ = other.preparedRecords_;
  texts_ = std::move(other.texts_);
  shape_ = std::move(other.shape_);
  extraRow_ = std::move(other.extraRow_);
  extraTexts_ = std::move(other.extraTexts_);
  extraEnds_ = std::move(other.extraEnds_);
  unsaved_ = other.unsaved_;
  file_ = std::move(other.file_);
  revision_ = revision + 1;
  return *this;
}

std::size_t Roster::StoredBytes(const StudentView& stu) {
  const std::size_t length[5] = {stu.getNo().size(), stu.getName().size(), stu.getPhone().size(),
                                 stu.getWechat().size(), stu.getDormitory().size()};
  std::size_t total = 0;
  bool small = true;
  for (std::size_t k : length) {
    total += k;
    small = small && k < kLong;
  }
  return small ? total : total + sizeof length;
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
    small = small && length[k] < kLong;
  }
  const std::size_t header = small ? 0 : sizeof length;
  char* out = texts_.Room(header + total);
  record.texts = out;
  record.score = stu.getScore();
  record.gender = stu.getGender();
  if (small) {
    for (int k = 0; k < 5; ++k) record.lengths[k] = static_cast<std::uint8_t>(length[k]);
  } else {
    record.lengths[0] = kLong;
    std::memcpy(out, length, sizeof length);
    out += header;
  }
  for (int k = 0; k < 5; ++k) {
    // The blocks leave room past the texts, and the source can be read
    // ahead: a short text moves in one piece of fixed size.
    if (copy == Copy::ReadingAhead && length[k] <= kReadAhead) {
      static_assert(kReadAhead <= TextBlocks::kSlack);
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
  const bool others = KeepsOthers();
  if (others && extraRow_.size() == extraRow_.capacity()) {  // what can fail comes first
    extraRow_.reserve(std::max<std::size_t>(16, extraRow_.capacity() * 2));
  }
  Record& record = records_.emplace_back();
  try {
    Keep<copy>(stu, record);
  } catch (...) {  // no memory for the texts: the student is not added
    records_.pop_back();
    throw;
  }
  if (others) extraRow_.push_back(kNoOthers);
  Changed();
}

void Roster::Add(const StudentView& stu) {
  AddCopying<Copy::Exact>(stu);
}

void Roster::AddReadingAhead(const StudentView& stu) {
  AddCopying<Copy::ReadingAhead>(stu);
}

void Roster::Replace(std::size_t i, const StudentView& stu) {
  Record record;
  Keep<Copy::Exact>(stu, record);
  records_[i] = record;
  Changed();
}

// The room for all new texts is made first; copying them in then needs no
// more memory.
void Roster::ReplaceEach(const std::vector<std::size_t>& positions,
                         const std::function<StudentView(const StudentView&)>& changed) {
  auto repeated = [&](std::size_t k) { return k > 0 && positions[k] == positions[k - 1]; };
  std::size_t bytes = 0;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (!repeated(k)) bytes += StoredBytes(changed((*this)[positions[k]]));
  }
  texts_.MakeRoom(bytes);
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (repeated(k)) continue;
    Record record;
    Keep<Copy::Exact>(changed((*this)[positions[k]]), record);
    records_[positions[k]] = record;
  }
  if (!positions.empty()) Changed();
}

std::size_t Roster::RemoveWhere(const std::vector<bool>& marked) {
  std::size_t kept = 0;
  const bool others = !extraRow_.empty();
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (marked[i]) continue;
    if (others) extraRow_[kept] = extraRow_[i];
    records_[kept++] = records_[i];
  }
  std::size_t removed = records_.size() - kept;
  records_.resize(kept);
  if (others) extraRow_.resize(kept);
  if (removed > 0) Changed();
  return removed;
}

namespace {

// Finds the block that holds a text; the next text is usually in the block
// of the one before.
class BlockFinder {
 public:
  explicit BlockFinder(std::vector<TextBlocks::Range> ranges) : ranges_(std::move(ranges)) {
    order_.resize(ranges_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return std::less<const char*>()(ranges_[a].begin, ranges_[b].begin);
    });
  }
  std::size_t size() const { return ranges_.size(); }

  std::size_t Find(const char* text) {
    const TextBlocks::Range& last = ranges_[last_];
    if (text >= last.begin && text < last.end) return last_;
    auto after =
        std::upper_bound(order_.begin(), order_.end(), text, [&](const char* p, std::size_t i) {
          return std::less<const char*>()(p, ranges_[i].begin);
        });
    last_ = *(after - 1);
    return last_;
  }

 private:
  std::vector<TextBlocks::Range> ranges_;
  std::vector<std::size_t> order_;  // block numbers by where they begin
  std::size_t last_ = 0;
};

}  // namespace

// What each step of putting the students in a new order counts a student,
// by what it costs beside the others: the new positions, the plan, the
// texts and records into their buckets, each bucket in order.
constexpr std::size_t kDestinationUnits = 4;
constexpr std::size_t kPlanUnits = 1;
constexpr std::size_t kScatterUnits = 7;
constexpr std::size_t kOrderUnits = 8;
static_assert(kDestinationUnits + kPlanUnits + kScatterUnits + kOrderUnits ==
              Roster::kReorderUnits);

// What putting the students in a new order needs besides the roster, all
// had before anything moves: an area that will hold all texts and an array
// that will hold all records, both cut into buckets, each for the students
// of 1 << shift consecutive positions in the new order; room to put one
// bucket in order on each core; and which old block holds which texts, so
// that each is given back once no record points into it.
struct Roster::Relayout {
  // Buckets of 16,384 students on one core: a copy of one takes about a
  // megabyte. On several cores each part puts a bucket in order in room of
  // its own: buckets of 32,768 students keep the rooms of all parts near
  // 20 MB. A record's slot tells a place among 65,536 at most.
  Relayout(std::size_t students, unsigned bucketShift)
      : shift(bucketShift != 0                               ? std::min(bucketShift, kMostShift)
              : PartsFor(students, std::size_t{1} << 16) > 1 ? 15
                                                             : 14) {}
  static constexpr unsigned kMostShift = 16;

  unsigned shift;  // a bucket holds 1 << shift students
  std::unique_ptr<char[]> area;
  std::size_t areaSize = 0;
  std::vector<Record> records;           // the records in their buckets
  std::vector<std::size_t> bucketStart;  // offsets in area; one more than buckets
  std::size_t buckets = 0;
  // The students are planned and scattered in parts of consecutive old
  // positions, and the buckets put in order, on every core: each part's
  // place in each bucket for texts and for records, and the room each part
  // puts a bucket in order in.
  std::size_t parts = 1;
  std::vector<std::vector<std::size_t>> partNext;  // [part][bucket], in area
  std::vector<std::vector<std::size_t>> partSlot;  // [part][bucket], in records
  std::vector<std::unique_ptr<char[]>> texts;      // as large as the largest bucket's texts
  std::vector<std::unique_ptr<Record[]>> ordered;  // as many as a bucket holds
  std::optional<BlockFinder> blocks;
  std::vector<BlockFinder> finders;                   // one a part
  std::vector<std::vector<std::size_t>> partUsers;    // [part][block]: its records with texts there
  std::unique_ptr<std::atomic<std::size_t>[]> users;  // parts with texts in each block

  std::size_t PartBegin(std::size_t students, std::size_t part) const {
    return ::PartBegin(students, parts, part);
  }

  std::size_t Bucket(std::size_t position) const { return position >> shift; }
};

template <typename Position>
void Roster::PlanRelayout(const Position* to, Relayout& layout) {
  const std::size_t n = records_.size();
  const std::size_t buckets = layout.Bucket(n - 1) + 1;
  layout.buckets = buckets;
  layout.parts = PartsFor(n, std::size_t{1} << 16);
  layout.bucketStart.assign(buckets + 1, 0);
  layout.blocks.emplace(texts_.Ranges());
  const std::size_t blocks = layout.blocks->size();
  layout.partNext.assign(layout.parts, std::vector<std::size_t>(buckets, 0));
  layout.partSlot.assign(layout.parts, std::vector<std::size_t>(buckets, 0));
  std::vector<std::vector<std::size_t>>& partUsers = layout.partUsers;
  partUsers.assign(layout.parts, std::vector<std::size_t>(blocks));
  layout.finders.assign(layout.parts, *layout.blocks);
  std::vector<BlockFinder>& finders = layout.finders;
  layout.users.reset(new std::atomic<std::size_t>[blocks]);
  // Each part counts its students and their text bytes in each bucket, and
  // the records with texts in each block.
  Pool().Run(layout.parts, [&](std::size_t part, std::stop_token) {
    std::vector<std::size_t>& bytes = layout.partNext[part];
    std::vector<std::size_t>& students = layout.partSlot[part];
    const std::size_t end = layout.PartBegin(n, part + 1);
    for (std::size_t i = layout.PartBegin(n, part); i < end; ++i) {
      const std::size_t b = layout.Bucket(to[i]);
      bytes[b] += TextBytes(records_[i], records_[i].texts);
      ++students[b];
      ++partUsers[part][finders[part].Find(records_[i].texts)];
      if ((i + 1) % kProgressPiece == 0) ProgressAdd(kPlanUnits * kProgressPiece);
    }
  });
  for (std::size_t block = 0; block < blocks; ++block) {
    std::size_t users = 0;
    for (std::size_t part = 0; part < layout.parts; ++part) users += partUsers[part][block] > 0;
    layout.users[block].store(users, std::memory_order_relaxed);
  }
  // Within a bucket, the texts and the records lie part after part, each
  // part's in order: as one walk in the roster's order would lay them.
  std::size_t largest = 0, at = 0, slot = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    layout.bucketStart[b] = at;
    for (std::size_t part = 0; part < layout.parts; ++part) {
      const std::size_t bytes = layout.partNext[part][b];
      layout.partNext[part][b] = at;
      at += bytes;
      const std::size_t students = layout.partSlot[part][b];
      layout.partSlot[part][b] = slot;
      slot += students;
    }
    largest = std::max(largest, at - layout.bucketStart[b]);
  }
  layout.bucketStart[buckets] = at;
  layout.areaSize = at + TextBlocks::kSlack;
  // Neither is cleared: the pages fill as the students come, while the old
  // ones are given back.
  layout.area.reset(new char[layout.areaSize]);
  layout.records.resize(n);  // a Record is not cleared when made
  const std::size_t orderParts = std::min(layout.parts, buckets);
  layout.texts.reserve(orderParts);
  layout.ordered.reserve(orderParts);
  for (std::size_t part = 0; part < orderParts; ++part) {
    layout.texts.push_back(std::make_unique_for_overwrite<char[]>(largest + 1));
    layout.ordered.push_back(
        std::make_unique_for_overwrite<Record[]>(std::min(n, std::size_t{1} << layout.shift)));
  }
}

// Copies every student's texts, in the roster's order, into the bucket of
// the position it goes to, and its record, pointing at the copy, into the
// bucket's records, noting its place there in its slot. Each old block of
// texts is given back once no record points into it, and the old records'
// pages as the parts pass them, so the memory grows by little more than a
// block for each part.
template <typename Position>
void Roster::Scatter(const Position* to, Relayout& layout) {
  const std::size_t n = records_.size();
  texts_.StopFilling();
  std::vector<BlockFinder>& finders = layout.finders;
  Record* const moved = layout.records.data();
  constexpr std::uintptr_t kPage = 4096;
  Pool().Run(layout.parts, [&](std::size_t part, std::stop_token) {
    std::vector<std::size_t>& next = layout.partNext[part];
    std::vector<std::size_t>& slot = layout.partSlot[part];
    const std::size_t begin = layout.PartBegin(n, part), end = layout.PartBegin(n, part + 1);
    // The part's old records up to here are given back, but for the pages
    // it shares with its neighbours.
    const auto first = reinterpret_cast<std::uintptr_t>(records_.data() + begin);
    std::uintptr_t released = first;
    for (std::size_t i = begin; i < end; ++i) {
      Record record = records_[i];
      const std::size_t b = layout.Bucket(to[i]);
      const std::size_t bytes = TextBytes(record, record.texts);
      char* const at = layout.area.get() + next[b];
      next[b] += bytes;
      std::memcpy(at, record.texts, bytes);
      const std::size_t block = finders[part].Find(record.texts);
      record.texts = at;
      record.slot = static_cast<std::uint16_t>(to[i] - (b << layout.shift));
      moved[slot[b]++] = record;
      // A part leaves a block when it has copied the last of its texts
      // there; the last part to leave gives it back. (One locked step for
      // each text would wait for every write before it.)
      if (--layout.partUsers[part][block] == 0 &&
          layout.users[block].fetch_sub(1, std::memory_order_acq_rel) == 1) {
        texts_.FreeBlock(block);
      }
      if ((i + 1) % kProgressPiece == 0) {
        ProgressAdd(kScatterUnits * kProgressPiece);
        const auto until = reinterpret_cast<std::uintptr_t>(records_.data() + i + 1);
        platform::AdviseMemory(reinterpret_cast<const void*>(released),
                               reinterpret_cast<const void*>(until),
                               platform::MemoryAdvice::Release);
        released = std::max(first, until & ~(kPage - 1));
      }
    }
  });
}

// Puts the records of bucket b, already within its range, in their order,
// and their texts with them: the texts are copied aside and written back one
// after another, so the area ends up holding them all in roster order.
void Roster::OrderBucket(std::size_t b, Relayout& layout, char* area, std::size_t part) {
  const std::size_t first = b << layout.shift;
  const std::size_t end = std::min(records_.size(), first + (std::size_t{1} << layout.shift));
  Record* const ordered = layout.ordered[part].get();
  for (std::size_t k = first; k < end; ++k) ordered[records_[k].slot] = records_[k];
  char* const start = area + layout.bucketStart[b];
  char* const copy = layout.texts[part].get();
  std::memcpy(copy, start, layout.bucketStart[b + 1] - layout.bucketStart[b]);
  // The texts are read at random within the bucket: the loop asks for what
  // it will reach some steps ahead, so that the waits for memory overlap.
  constexpr std::size_t kAhead = 16;
  char* out = start;
  for (std::size_t k = first; k < end; ++k) {
    if (k + kAhead < end) {
      const char* ahead = copy + (ordered[k + kAhead - first].texts - start);
      platform::Prefetch(ahead);
      platform::Prefetch(ahead + 63);
    }
    Record record = ordered[k - first];
    const char* texts = copy + (record.texts - start);
    const std::size_t bytes = TextBytes(record, texts);
    std::memcpy(out, texts, bytes);
    record.texts = out;
    out += bytes;
    records_[k] = record;
  }
  ProgressAdd(kOrderUnits * (end - first));
}

// Follows each cycle of the permutation, moving every record once; a walk
// runs some steps ahead of the moves and asks for the records it meets
// early, so that the waits for memory overlap.
template <typename Position>
void Roster::Permute(std::vector<Position>& from) {
  constexpr std::size_t kAhead = 16;
  std::size_t ahead[kAhead];
  for (std::size_t start = 0; start < from.size(); ++start) {
    if ((start + 1) % kProgressPiece == 0) ProgressAdd(Roster::kReorderUnits * kProgressPiece);
    if (from[start] == start) continue;
    const Record held = records_[start];
    std::size_t walked = start, first = 0, count = 0;
    bool walkedAround = false;
    std::size_t at = start;
    for (;;) {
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
    records_[at] = held;
    from[at] = static_cast<Position>(at);
  }
}

// The same for the places the students go to: each record is swapped to
// its place until the one at i belongs there.
template <typename Position>
void Roster::PermuteTo(Position* to) {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if ((i + 1) % kProgressPiece == 0) ProgressAdd(Roster::kReorderUnits * kProgressPiece);
    while (to[i] != i) {
      const std::size_t j = to[i];
      std::swap(records_[i], records_[j]);
      std::swap(to[i], to[j]);
    }
  }
}

template <typename Position>
void Roster::ReorderOthers(const Position* order, bool isTo) {
  if (extraRow_.empty()) return;
  std::vector<std::uint32_t> rows(extraRow_.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (isTo) {
      rows[order[k]] = extraRow_[k];
    } else {
      rows[k] = extraRow_[order[k]];
    }
  }
  extraRow_.swap(rows);
}

// The records and the texts move in buckets of consecutive new positions:
// every step reads or writes a few runs in order, or stays within a bucket,
// where a walk in the new order would read memory at random. Without the
// memory for that, the records alone follow the permutation's cycles.
template <typename Position>
void Roster::MoveTo(std::unique_ptr<Position[]> to, unsigned bucketShift) {
  Relayout layout(records_.size(), bucketShift);
  try {
    PlanRelayout(to.get(), layout);
  } catch (const std::bad_alloc&) {
    layout = Relayout(0, bucketShift);
    ProgressRecount(0);  // the students move another way, counted anew
    PermuteTo(to.get());
    return;
  }
  Scatter(to.get(), layout);
  to.reset();
  char* const area = layout.area.get();
  texts_.ReplaceAll(std::move(layout.area), layout.areaSize);
  records_.swap(layout.records);
  std::vector<Record>().swap(layout.records);  // its pages were given back as they were read
  preparedRecords_ = records_.size();
  // The buckets are put in order on every core, each part taking the next
  // bucket not taken.
  std::atomic<std::size_t> nextBucket{0};
  Pool().Run(layout.texts.size(), [&](std::size_t part, std::stop_token) {
    for (std::size_t b; (b = nextBucket.fetch_add(1)) < layout.buckets;) {
      OrderBucket(b, layout, area, part);
    }
  });
}

template <typename Position>
void Roster::Reorder(std::vector<Position>& from, unsigned bucketShift) {
  if (from.empty()) return;  // no students: nothing changes
  ReorderOthers(from.data(), false);
  Changed();
  const std::size_t n = from.size();
  std::unique_ptr<Position[]> to;
  try {
    to = std::make_unique_for_overwrite<Position[]>(n);
  } catch (const std::bad_alloc&) {
    ProgressRecount(0);  // the students move another way, counted anew
    Permute(from);
    return;
  }
  const std::size_t parts = PartsFor(n, std::size_t{1} << 16);
  Pool().Run(parts, [&](std::size_t part, std::stop_token) {
    const std::size_t end = PartBegin(n, parts, part + 1);
    for (std::size_t k = PartBegin(n, parts, part); k < end; ++k) {
      to[from[k]] = static_cast<Position>(k);
      if ((k + 1) % kProgressPiece == 0) ProgressAdd(kDestinationUnits * kProgressPiece);
    }
  });
  std::vector<Position>().swap(from);
  MoveTo(std::move(to), bucketShift);
}

template <typename Position>
void Roster::ReorderTo(std::unique_ptr<Position[]> to, unsigned bucketShift) {
  if (records_.empty()) return;  // no students: nothing changes
  ReorderOthers(to.get(), true);
  Changed();
  ProgressAdd(kDestinationUnits * records_.size());  // made by the caller
  MoveTo(std::move(to), bucketShift);
}
template void Roster::Reorder(std::vector<std::uint32_t>& from, unsigned bucketShift);
template void Roster::Reorder(std::vector<std::size_t>& from, unsigned bucketShift);
template void Roster::ReorderTo(std::unique_ptr<std::uint32_t[]> to, unsigned bucketShift);
template void Roster::ReorderTo(std::unique_ptr<std::size_t[]> to, unsigned bucketShift);

// Everything that can fail comes first: the room for all records and other
// values. The records are copied last: copied before the texts are taken
// over, they would point into the tails' blocks, which a failure then frees
// with the tails.
void Roster::Append(const std::vector<Roster*>& tails) {
  std::size_t count = 0, blocks = 0, extraRows = 0, extraTexts = 0, extraValues = 0;
  // The other values of tails read without this roster's shape are dropped.
  const bool others = KeepsOthers();
  for (const Roster* tail : tails) {
    count += tail->records_.size();
    blocks += tail->texts_.blocks_.size();
    extraRows += tail->extraRow_.size();
    extraTexts += tail->extraTexts_.size();
    extraValues += tail->extraEnds_.size();
  }
  const std::size_t before = records_.size();
  if (others) {
    // Only tails read with this roster's shape keep other values: those of
    // a part of a CSV file read in parts.
    extraRow_.reserve(before + count);
    extraTexts_.reserve(extraTexts_.size() + extraTexts);
    extraEnds_.reserve(extraEnds_.size() + extraValues);
  }
  if (before + count > records_.capacity()) {
    records_.reserve(before + count);
    preparedRecords_ = 0;  // the records moved
  }
  texts_.blocks_.reserve(texts_.blocks_.size() + blocks);
  std::vector<std::size_t> starts;  // where each tail's records go
  starts.reserve(tails.size() + 1);
  for (std::size_t at = before; const Roster* tail : tails) {
    starts.push_back(at);
    at += tail->records_.size();
  }
  starts.push_back(before + count);
  // Nothing fails from here on.
  for (Roster* tail : tails) texts_.Adopt(std::move(tail->texts_));
  if (others) {
    const std::size_t columns = shape_->others.size();
    for (Roster* tail : tails) {
      const std::size_t rows = extraEnds_.size() / columns;
      const std::size_t textsBefore = extraTexts_.size();
      for (std::size_t k = 0; k < tail->records_.size(); ++k) {
        const std::uint32_t row = k < tail->extraRow_.size() ? tail->extraRow_[k] : kNoOthers;
        extraRow_.push_back(row == kNoOthers || rows + row >= kNoOthers
                                ? kNoOthers
                                : static_cast<std::uint32_t>(rows + row));
      }
      extraTexts_ += tail->extraTexts_;
      for (std::size_t end : tail->extraEnds_) extraEnds_.push_back(textsBefore + end);
    }
  }
  // The records are copied on every core at once, each part a range of the
  // tails' records one after another; a part gives back the pages of the
  // records it copied as it goes, so that the memory grows by little more
  // than the parts' pieces at a time. For a large load the copy is also
  // where most of the roster's pages are first touched.
  records_.resize(before + count);  // a Record is not cleared when made
  constexpr std::size_t kPiece = (std::size_t{1} << 20) / sizeof(Record);
  const std::size_t parts = PartsFor(count, std::size_t{1} << 15);
  Pool().Run(parts, [&](std::size_t part, std::stop_token) {
    const std::size_t from = before + PartBegin(count, parts, part);
    const std::size_t to = before + PartBegin(count, parts, part + 1);
    std::size_t t = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), from) -
                                             starts.begin() - 1);
    for (std::size_t at = from; at < to;) {
      while (starts[t + 1] <= at) ++t;
      Record* const source = tails[t]->records_.data() + (at - starts[t]);
      const std::size_t n = std::min({to, starts[t + 1], at + kPiece}) - at;
      std::copy(source, source + n, records_.data() + at);
      platform::AdviseMemory(source, source + n, platform::MemoryAdvice::Release);
      at += n;
    }
  });
  for (Roster* tail : tails) tail->Clear();
  Changed();
}

void Roster::Reserve(std::size_t students, std::size_t textBytes) {
  if (students > records_.capacity()) preparedRecords_ = 0;  // the records move
  records_.reserve(students);
  platform::AdviseHugePages(records_.data(), records_.data() + records_.capacity());
  texts_.ExpectBytes(textBytes);
}

void Roster::Prepare(std::size_t students, std::size_t textBytes) {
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
  if (!records_.empty()) Changed();
  std::vector<Record>().swap(records_);
  preparedRecords_ = 0;
  texts_.Clear();
  shape_.reset();
  std::vector<std::uint32_t>().swap(extraRow_);
  std::string().swap(extraTexts_);
  std::vector<std::size_t>().swap(extraEnds_);
}

void Roster::SetShape(std::shared_ptr<const SheetShape> shape) {
  std::vector<std::uint32_t> rows;
  if (shape != nullptr && !shape->others.empty()) rows.assign(records_.size(), kNoOthers);
  shape_ = std::move(shape);
  extraRow_.swap(rows);
  extraTexts_.clear();
  extraEnds_.clear();
}

void Roster::KeepOthers(const std::vector<std::string_view>& values,
                        const std::vector<bool>& number) {
  if (!KeepsOthers() || records_.empty()) return;
  const std::size_t columns = shape_->others.size();
  const std::size_t row = extraEnds_.size() / columns;
  if (row >= kNoOthers) return;
  const std::size_t textsBefore = extraTexts_.size();
  const std::size_t endsBefore = extraEnds_.size();
  try {
    for (std::size_t k = 0; k < columns; ++k) {
      extraTexts_ += k < number.size() && number[k] ? 'n' : 't';
      if (k < values.size()) extraTexts_ += values[k];
      extraEnds_.push_back(extraTexts_.size());
    }
  } catch (...) {  // the student keeps empty values
    extraTexts_.resize(textsBefore);
    extraEnds_.resize(endsBefore);
    throw;
  }
  extraRow_.back() = static_cast<std::uint32_t>(row);
}

Roster::OtherValue Roster::Other(std::size_t i, std::size_t k) const {
  if (i >= extraRow_.size() || extraRow_[i] == kNoOthers) return {};
  const std::size_t at = extraRow_[i] * shape_->others.size() + k;
  const std::size_t start = at == 0 ? 0 : extraEnds_[at - 1];
  const std::string_view value =
      std::string_view(extraTexts_).substr(start, extraEnds_[at] - start);
  return {value.substr(1), value.front() == 'n'};
}

std::vector<Student> Roster::ToStudents() const {
  std::vector<Student> students;
  students.reserve(size());
  for (const StudentView& stu : *this) students.emplace_back(stu);
  return students;
}

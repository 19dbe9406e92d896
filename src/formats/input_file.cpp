#include "formats/input_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/progress.h"
#include "core/work_pool.h"
#include "platform/files.h"

std::optional<InputFile> InputFile::Open(const std::string& name) {
  // The system would take a name only up to a NUL byte: another file.
  if (name.find('\0') != std::string::npos) return std::nullopt;
  const int descriptor = platform::OpenToRead(name);
  if (descriptor < 0) return std::nullopt;
  InputFile input(descriptor, 0, false);
  std::optional<platform::Readable> readable = platform::DescribeReadable(descriptor);
  if (!readable || readable->kind == platform::Readable::Kind::Folder) return std::nullopt;
  if (readable->kind == platform::Readable::Kind::File) {
    input.size_ = readable->size;
    input.positional_ = true;
  }
  return input;
}

InputFile::InputFile(InputFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      size_(other.size_),
      positional_(other.positional_) {}

InputFile::~InputFile() {
  if (descriptor_ >= 0) platform::CloseFile(descriptor_);
}

long InputFile::Read(void* data, std::size_t size, std::uintmax_t offset) const {
  return positional_ ? loadSystemCalls().readAt(descriptor_, data, size, offset)
                     : platform::ReadSome(descriptor_, data, size);
}

LoadSystemCalls& loadSystemCalls() {
  static LoadSystemCalls calls{platform::ReadAt};
  return calls;
}

Fed FeedInBlocks(const InputFile& file, std::uintmax_t from, std::uintmax_t limit,
                 const std::function<bool(std::string_view)>& feed) {
  constexpr std::size_t kBlock = 1 << 20;
  // The block begins at a page: the system copies into it several times
  // faster than into one that begins a few bytes past a page, as memory
  // from the allocator does.
  constexpr std::size_t kPage = 4096;
  std::unique_ptr<char[]> bytes(new char[kBlock + kPage]);
  char* const block = bytes.get() + (kPage - reinterpret_cast<std::uintptr_t>(bytes.get()) % kPage);
  Fed fed;
  for (bool more = true; more && fed.bytes < limit;) {
    std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uintmax_t>(kBlock, limit - fed.bytes));
    const long got = file.Read(block, wanted, from + fed.bytes);
    if (got <= 0) {
      fed.failed = got < 0;
      break;
    }
    more = feed(std::string_view(block, static_cast<std::size_t>(got)));
    fed.bytes += static_cast<std::size_t>(got);
    ProgressAdd(static_cast<std::size_t>(got));
  }
  return fed;
}

std::size_t LoadParts(std::uintmax_t size, std::uintmax_t partBytes) {
  return static_cast<std::size_t>(std::clamp<std::uintmax_t>(
      size / std::max<std::uintmax_t>(partBytes, 1), 2, std::max<std::size_t>(2, Pool().Width())));
}

std::vector<std::uintmax_t> LineCuts(const InputFile& file, std::uintmax_t from,
                                     std::size_t parts) {
  constexpr std::size_t kLook = 1 << 16;
  std::unique_ptr<char[]> bytes(new char[kLook]);
  std::vector<std::uintmax_t> cuts;
  if (from >= file.size()) return cuts;
  for (std::size_t part = 1; part < parts; ++part) {
    const std::uintmax_t at = from + PartBegin(file.size() - from, parts, part);
    if (!cuts.empty() && at < cuts.back()) continue;
    const long got = file.Read(bytes.get(), kLook, at);
    if (got <= 0) break;
    const void* lineEnd = std::memchr(bytes.get(), '\n', static_cast<std::size_t>(got));
    if (lineEnd == nullptr) continue;
    const std::uintmax_t cut =
        at + static_cast<std::uintmax_t>(static_cast<const char*>(lineEnd) - bytes.get()) + 1;
    if (cut < file.size() && (cuts.empty() || cut > cuts.back())) cuts.push_back(cut);
  }
  return cuts;
}

void RosterGrowth::Grew(std::size_t before, std::size_t block) {
  fed_ += block;
  if (!reserved_ && !students_.empty() && expected_ > fed_) {
    reserved_ = true;
    const double perStudent = static_cast<double>(fed_) / static_cast<double>(students_.size());
    try {
      students_.Reserve(
          static_cast<std::size_t>(static_cast<double>(expected_) / perStudent * 1.05) + 16,
          static_cast<std::size_t>(std::min(limit_, expected_) - fed_));
    } catch (const std::bad_alloc&) {
      // Too much at once: the roster grows as it reads instead.
    } catch (const std::length_error&) {
      // More than memory can hold at all (a sparse file's size): the same.
    }
  }
  // The memory for the next block, asked for at once (texts never take more
  // bytes than the lines they were read from): no more than the bytes left
  // to read, so that a part read at once with others holds no memory
  // asked for in vain at its end.
  const std::uintmax_t end = std::min(limit_, expected_);
  if (reserved_ && block > 0 && end > fed_) {
    const std::size_t next = static_cast<std::size_t>(std::min<std::uintmax_t>(block, end - fed_));
    const std::uint64_t students = students_.size() - before;
    students_.Prepare(static_cast<std::size_t>(students * next / block) + 1, next);
  }
}

std::string LineWarning(std::size_t line, std::string_view warning) {
  // TRANSLATORS: %1 is the number of the line, %2 what is wrong there.
  return Format(Translated("line %1: %2"), line, warning);
}

// Running out of memory: one allocation after another fails, one per run,
// in a load read in parts at once and in each menu command. After each
// run the roster is whole (AddressSanitizer sees every text read), it is as
// it was or as the command leaves it, the program goes on, and no memory is
// lost. This binary replaces the global operator new to make one fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "app/menu.h"
#include "app/session.h"
#include "commands/load_save.h"
#include "core/roster.h"
#include "dialogue.h"
#include "formats/input_file.h"
#include "formats/roster_format.h"
#include "terminal/console.h"

namespace {

// The allocations of this thread that still succeed before one fails; -1
// when none is to fail. Only the thread that sets it sees failures: a test
// fails the allocations of the main thread, as a real shortage might.
thread_local long allocationsBeforeFailure = -1;
thread_local bool allocationFailed = false;
// Allocations made and not freed yet, on any thread.
std::atomic<long> liveAllocations{0};

void* Allocate(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    allocationFailed = true;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  liveAllocations.fetch_add(1, std::memory_order_relaxed);
  return memory;
}

void Free(void* memory) noexcept {
  if (memory == nullptr) return;
  liveAllocations.fetch_sub(1, std::memory_order_relaxed);
  std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* memory) noexcept {
  Free(memory);
}
void operator delete[](void* memory) noexcept {
  Free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  Free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  Free(memory);
}

namespace {

// Within its life, the allocation of this thread after count others fails.
class FailingAllocation {
 public:
  explicit FailingAllocation(long count) {
    allocationFailed = false;
    allocationsBeforeFailure = count;
  }
  ~FailingAllocation() { allocationsBeforeFailure = -1; }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  // Whether the allocation failed: false once the work makes fewer.
  bool happened() const { return allocationFailed; }
};

// Far more allocations than any run here makes.
constexpr long kMostAllocations = 100000;

std::vector<Student> SomeStudents(int count) {
  std::vector<Student> students;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    students.emplace_back("S" + n, "Name" + n, i % 2 ? 'M' : 'F', "138" + n, "wx" + n, "D" + n,
                          i % 100);
  }
  return students;
}

bool HasPrefix(const std::vector<Student>& whole, const std::vector<Student>& part) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// The parts are joined while each holds blocks of texts and records: a join
// that takes the records first and the texts after must not leave records
// pointing into a later part's freed texts.
TEST(OutOfMemoryTest, ALoadInPartsKeepsWholeStudentsAndLosesNoMemory) {
  ScratchFolder folder;
  const std::vector<Student> model = SomeStudents(3000);
  WriteFile("roster.txt", RosterFileBytes(model));
  ReadRosterFile("roster.txt", 0);  // what is made once for all loads
  bool shortened = false;
  for (long count = 0;; ++count) {
    ASSERT_LT(count, kMostAllocations);
    SCOPED_TRACE("the allocation after " + std::to_string(count) + " fails");
    const long liveBefore = liveAllocations.load();
    std::optional<LoadedRoster> loaded;
    bool failed;
    {
      FailingAllocation failure(count);
      try {
        loaded = ReadRosterFile("roster.txt", 0);
      } catch (const std::bad_alloc&) {
        // Before the reading began: nothing was read.
      }
      failed = failure.happened();
    }
    if (loaded) {
      const std::vector<Student> read = loaded->students.ToStudents();
      const bool stopped = !loaded->warnings.empty() && loaded->warnings.back() == kNoMemoryWarning;
      if (stopped) {
        EXPECT_TRUE(HasPrefix(model, read)) << read.size() << " students read";
        shortened = shortened || read.size() < model.size();
      } else {
        EXPECT_TRUE(read == model) << read.size() << " students read";
        EXPECT_TRUE(loaded->warnings.empty());
      }
    }
    loaded.reset();
    EXPECT_EQ(liveAllocations.load(), liveBefore) << "memory lost";
    if (!failed) break;
    if (HasFailure()) return;
  }
  EXPECT_TRUE(shortened);
}

// Output into a buffer made beforehand, so that writing allocates nothing.
class FixedOutput : public std::streambuf {
 public:
  FixedOutput() { setp(bytes_, bytes_ + sizeof bytes_); }
  std::string text() const { return std::string(pbase(), pptr()); }

 private:
  char bytes_[1 << 16];
};

const std::string kAsItWas = "There is not enough memory for this; the roster is as it was.";
const std::string kLoadStopped = "there is not enough memory for more students";

struct CommandCase {
  const char* name;
  int choice;
  std::string input;  // the command's answers (Save's "y": to save again over
                      // the file that the test has put back)
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

// What a command left: the students, whether they are saved, the file it
// saves to, and what it wrote.
struct After {
  std::vector<Student> roster;
  bool unsaved;
  std::string saved;
  std::string output;
};

const std::vector<Student> kRoster = {
    Student("S001", "Li", 'M', "111", "wx1", "A1", 90),
    Student("S002", "Wang", 'F', "222", "wx2", "A2", 85),
    Student("S003", "Li", 'F', "333", "wx3", "A3", 70),
};

// Runs the command on kRoster (unsaved: an add came before), with the
// allocation after count others failing (-1: none).
After RunFailing(const CommandCase& c, long count, bool& failed) {
  std::istringstream in(c.input);
  FixedOutput buffer;
  std::ostream out(&buffer);
  Console console(in, out);
  Session session(console);
  session.roster = Roster(kRoster);
  session.roster.Add(Student("S004", "Zed", 'M', "444", "wx4", "A4", 60));
  const char* escaped = nullptr;  // told once allocations succeed again
  {
    FailingAllocation failure(count);
    try {
      RunCommand(session, c.choice);
    } catch (const std::bad_alloc&) {
      escaped = "out of memory ended the program";
    } catch (const InputEnded&) {
      escaped = "the input ended before the command did";
    }
    failed = failure.happened();
  }
  if (escaped != nullptr) ADD_FAILURE() << escaped;
  return {session.roster.ToStudents(), session.roster.unsavedChanges(), ReadFile("saved.txt"),
          buffer.text()};
}

class OutOfMemoryInACommand : public ::testing::TestWithParam<CommandCase> {};

// Each change of the roster happens whole or not at all. A command that runs
// out of memory before its change leaves the roster as it was, one that runs
// out after it keeps it, and either says so; a save leaves the old file or
// the new one; a load keeps the students read before. The menu goes on.
TEST_P(OutOfMemoryInACommand, LeavesTheRosterAsItWasAndSaysSo) {
  const CommandCase& c = GetParam();
  ScratchFolder folder;
  WriteFile("stu.txt", RosterFileBytes(SomeStudents(20)));
  WriteFile("saved.txt", "old\n");
  bool failed;
  const After before = RunFailing({"nothing", 18, ""}, -1, failed);
  const After done = RunFailing(c, -1, failed);
  WriteFile("saved.txt", "old\n");
  for (long count = 0;; ++count) {
    ASSERT_LT(count, kMostAllocations);
    SCOPED_TRACE("the allocation after " + std::to_string(count) + " fails");
    const After after = RunFailing(c, count, failed);
    EXPECT_TRUE(after.saved == before.saved || after.saved == done.saved) << "a save left half";
    WriteFile("saved.txt", "old\n");
    if (after.output.find(kAsItWas) != std::string::npos) {
      EXPECT_TRUE(after.roster == before.roster) << after.output;
      // Marked saved only where the save was done (and its report was not).
      EXPECT_TRUE(after.unsaved == before.unsaved || after.saved == done.saved);
    } else if (after.output.find(kLoadStopped) == std::string::npos) {
      // After the command's one change, or met nowhere that it stops.
      EXPECT_TRUE(after.roster == done.roster) << after.output;
      EXPECT_EQ(after.unsaved, done.unsaved);
    }
    if (!failed) break;
    if (HasFailure()) return;
  }
}

// A load that ran out of memory kept the students read before: a save over
// its file would remove the others from the disk, and asks first.
TEST(OutOfMemoryTest, ASaveOverAFileThatALoadReadOnlyInPartAsks) {
  ScratchFolder folder;
  const std::string bytes = RosterFileBytes(SomeStudents(3000));
  WriteFile("stu.txt", bytes);
  for (long count = 0;; ++count) {
    ASSERT_LT(count, kMostAllocations);
    SCOPED_TRACE("the allocation after " + std::to_string(count) + " fails");
    std::istringstream in("stu.txt\nstu.txt\n000\n");
    FixedOutput buffer;
    std::ostream out(&buffer);
    Console console(in, out);
    Session session(console);
    bool failed;
    {
      FailingAllocation failure(count);
      try {
        LoadData(session);
      } catch (const std::bad_alloc&) {
        // Before the reading began: nothing was read.
      }
      failed = failure.happened();
    }
    ASSERT_TRUE(failed) << "no load stopped with students read";
    const std::string loaded = buffer.text();
    if (loaded.find(kLoadStopped) == std::string::npos || session.roster.empty()) continue;
    EXPECT_FALSE(SaveDataToFile(session));
    EXPECT_NE(buffer.text().find("File stu.txt was loaded only in part", loaded.size()),
              std::string::npos)
        << buffer.text();
    EXPECT_EQ(ReadFile("stu.txt"), bytes);
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, OutOfMemoryInACommand,
    ::testing::Values(CommandCase{"Load", 1, "\n"}, CommandCase{"List", 2, ""},
                      CommandCase{"Search", 3, "li\n000\n"},
                      CommandCase{"Add", 4, "S9\nAnn\nF\n9\nw9\nd9\n99\n000\n"},
                      CommandCase{"ModifyTwo", 5, "li\n\n\nLee\n\n\n\n\n\n000\n"},
                      CommandCase{"ModifyByNumber", 5, "li\nS001\nS7\n\n\n\n\n\n\n000\n"},
                      CommandCase{"Delete", 6, "li\n\n000\n"}, CommandCase{"Sort", 8, "\n"},
                      CommandCase{"Statistics", 14, ""}, CommandCase{"Clear", 15, ""},
                      CommandCase{"Save", 16, "saved.txt\ny\n"},
                      CommandCase{"ShowSelected", 17, "\n\n\n\n\n\n\n"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

}  // namespace

// The compact roster against a plain vector of students: random sequences of
// loads, adds, changes, deletions, sorts, clears and saves must leave both
// with the same students in the same order, and write the same files.
#include "core/roster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <tuple>

#include "app/session.h"
#include "commands/listing.h"
#include "core/sort_keys.h"
#include "dialogue.h"
#include "files/roster_files.h"
#include "formats/roster_format.h"
#include "terminal/console.h"

namespace {

// The roster under test, which the sequences below change step by step.
Roster theRoster;

// Random students whose texts are short, long, empty and around the lengths
// where the roster changes how it keeps them.
class StudentMaker {
 public:
  explicit StudentMaker(unsigned seed) : state_(seed) {}

  unsigned Next(unsigned below) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>(state_ >> 33) % below;
  }

  // A text of the roster file: never empty, no white space. Short in a
  // roster of many.
  std::string Word(bool many) {
    return Text(1 + (many ? Next(12) : Length()), "abAB9_\xE7\x8E\x8B");
  }
  // A text that Add or Modify could store: blanks and empty ones too.
  std::string Answer() { return Text(Length(), "ab Z9\t\xE7"); }

  // Scores with six significant digits at most read back exactly.
  double Score() { return Next(20001) / 10.0; }

  Student ForFile(bool many) {
    return Student(Word(many), Word(many), Next(2) ? 'M' : 'F', Word(many), Word(many), Word(many),
                   Score());
  }
  Student Typed() {
    return Student(Answer(), Answer(), "MFmx"[Next(4)], Answer(), Answer(), Answer(), Score());
  }

 private:
  std::size_t Length() {
    constexpr std::size_t kLengths[] = {0, 1, 2, 7, 12, 13, 16, 17, 254, 255, 256, 1000};
    if (Next(400) == 0) return 1 << 20;
    // Short texts most of the time, so that many share their first bytes.
    return Next(3) ? Next(4) : kLengths[Next(std::size(kLengths))];
  }

  std::string Text(std::size_t length, const char* letters) {
    const std::string alphabet(letters);
    if (length > 1000) return std::string(length, alphabet[Next(2)]);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[Next(alphabet.size())];
    return text;
  }

  std::uint64_t state_;
};

// Sorts the roster by the key in the given direction, in parts on every
// core from inPartsFrom students on. Equal keys may come in any order, so the roster
// must hold the model's students, sorted; the model then takes that order.
void SortBoth(std::vector<Student>& model, const SortKey& key, bool ascending,
              std::size_t inPartsFrom = kSortInPartsFrom) {
  SortRoster(theRoster, key, ascending, inPartsFrom);
  std::vector<Student> sorted = theRoster.ToStudents();
  ASSERT_TRUE(
      std::is_sorted(sorted.begin(), sorted.end(), ascending ? key.ascending : key.descending));
  auto byEverything = [](const Student& a, const Student& b) {
    auto fields = [](const Student& s) {
      return std::tuple(s.getNo(), s.getName(), s.getGender(), s.getPhone(), s.getWechat(),
                        s.getDormitory(), s.getScore());
    };
    return fields(a) < fields(b);
  };
  std::vector<Student> mine = model, theirs = sorted;
  std::sort(mine.begin(), mine.end(), byEverything);
  std::sort(theirs.begin(), theirs.end(), byEverything);
  ASSERT_TRUE(mine == theirs) << "the sort lost or made students";
  model = std::move(sorted);
}

// Writes the model as a roster file and loads it, read in one part or two.
void LoadBoth(const std::vector<Student>& model, bool inTwoParts) {
  WriteFile("roster.txt", RosterFileBytes(model));
  std::optional<LoadedRoster> loaded =
      ReadRosterFile("roster.txt", inTwoParts ? 0 : 1 << 30, inTwoParts ? 64 : kLoadPartBytes);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(loaded->warnings.empty());
  theRoster = std::move(loaded->students);
}

void RunSequence(unsigned seed, std::size_t steps) {
  StudentMaker make(seed);
  std::vector<Student> model;
  theRoster.Clear();
  for (std::size_t step = 0; step < steps; ++step) {
    const unsigned what = make.Next(10);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step) + ", action " +
                 std::to_string(what));
    if (what == 0) {
      model.clear();
      for (std::size_t i = make.Next(40); i > 0; --i) model.push_back(make.ForFile(false));
      LoadBoth(model, make.Next(2) == 0);
    } else if (what <= 2) {  // add
      for (unsigned n = 1 + make.Next(5); n > 0; --n) {
        model.push_back(make.Typed());
        theRoster.Add(model.back());
      }
    } else if (what == 3 && !model.empty()) {  // change a student
      const std::size_t i = make.Next(static_cast<unsigned>(model.size()));
      model[i] = make.Typed();
      theRoster.Replace(i, model[i]);
    } else if (what == 4) {  // delete some
      std::vector<bool> marked(model.size());
      std::vector<Student> kept;
      for (std::size_t i = 0; i < model.size(); ++i) {
        marked[i] = make.Next(3) == 0;
        if (!marked[i]) kept.push_back(model[i]);
      }
      EXPECT_EQ(theRoster.RemoveWhere(marked), model.size() - kept.size());
      model = std::move(kept);
    } else if (what <= 7 && !model.empty()) {
      SortBoth(model, kSortKeys[make.Next(std::size(kSortKeys))], make.Next(2) == 0,
               make.Next(2) == 0 ? kSortInPartsFrom : 8);
    } else if (what == 8) {  // clear
      model.clear();
      theRoster.Clear();
    }
    ASSERT_EQ(theRoster.size(), model.size());
    ASSERT_TRUE(theRoster.ToStudents() == model);
    if (what == 9) {  // save
      EXPECT_EQ(RosterFileBytes(theRoster), RosterFileBytes(model));
    }
  }
  theRoster.Clear();
}

TEST(RosterTest, BehavesAsAVectorOfStudents) {
  ScratchFolder folder;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    RunSequence(seed, 60);
    if (HasFatalFailure()) return;
  }
}

// Read and sorted on two threads, which a small threshold brings to a
// small roster.
TEST(RosterTest, RosterReadAndSortedInTwo) {
  ScratchFolder folder;
  StudentMaker make(99);
  std::vector<Student> model;
  for (int i = 0; i < 3000; ++i) model.push_back(make.ForFile(true));
  LoadBoth(model, true);
  ASSERT_TRUE(theRoster.ToStudents() == model);
  // Names share their first bytes, genders are all ties, scores none.
  for (const auto& [sort, ascending] :
       {std::pair(&kSortKeys[1], true), std::pair(&kSortKeys[2], false),
        std::pair(&kSortKeys[6], false)}) {
    SortBoth(model, *sort, ascending, 256);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(RosterFileBytes(theRoster), RosterFileBytes(model));
  theRoster.Clear();
}

// Each student's texts begin where those of the student before end: a walk
// in roster order reads memory in order.
void ExpectTextsInOrder(const Roster& roster) {
  for (std::size_t i = 0; i + 1 < roster.size(); ++i) {
    const StudentView stu = roster[i], next = roster[i + 1];
    // A student with a text of 255 bytes or more has the lengths stored
    // before its texts.
    const bool lengthsBefore =
        std::max({next.getNo().size(), next.getName().size(), next.getPhone().size(),
                  next.getWechat().size(), next.getDormitory().size()}) >= 255;
    const char* end = stu.getDormitory().data() + stu.getDormitory().size();
    ASSERT_EQ(next.getNo().data(), end + (lengthsBefore ? 5 * sizeof(std::size_t) : 0))
        << "student " << i;
  }
}

// After a sort the texts lie one after another in the new order, so that
// every later walk reads them in order; students changed, added and removed
// before it (texts in other blocks, texts no record uses) are laid out too.
TEST(RosterTest, SortLaysTheTextsOutInTheNewOrder) {
  ScratchFolder folder;
  StudentMaker make(7);
  std::vector<Student> model;
  for (int i = 0; i < 40000; ++i) model.push_back(make.ForFile(true));
  LoadBoth(model, true);
  for (int i = 0; i < 300; ++i) {
    model.push_back(make.Typed());
    theRoster.Add(model.back());
    model[i * 7] = make.Typed();
    theRoster.Replace(i * 7, model[i * 7]);
  }
  std::vector<bool> marked(model.size());
  for (std::size_t i = 0; i < model.size(); i += 5) marked[i] = true;
  theRoster.RemoveWhere(marked);
  std::erase_if(model, [&, i = std::size_t{0}](const Student&) mutable { return marked[i++]; });
  for (const auto& [sort, ascending] :
       {std::pair(&kSortKeys[1], true), std::pair(&kSortKeys[6], false)}) {
    SortBoth(model, *sort, ascending);
    if (HasFatalFailure()) return;
    ExpectTextsInOrder(theRoster);
  }
  theRoster.Clear();
}

// Reordering moves the students in buckets of consecutive new positions;
// small buckets give many of them, with texts of every length, blocks of
// texts that no record uses (changed students) and students added after a
// load, whose texts lie in other blocks.
TEST(RosterTest, ReordersInBucketsAsAPlainPermutation) {
  for (unsigned shift : {0u, 1u, 3u, 6u, 19u}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("shift " + std::to_string(shift) + ", seed " + std::to_string(seed));
      StudentMaker make(seed);
      std::vector<Student> model;
      for (int i = 0; i < 300; ++i) model.push_back(make.ForFile(false));
      Roster roster = ReadRoster(RosterFileBytes(model));
      for (int i = 0; i < 20; ++i) {
        model.push_back(make.Typed());
        roster.Add(model.back());
        model[i * 3] = make.Typed();
        roster.Replace(i * 3, model[i * 3]);
      }
      // Positions of 32 bits, and of a size_t for rosters of 2^31 or more.
      auto reorder = [&]<typename Position>(Position) {
        std::vector<Position> from(model.size());
        for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<Position>(i);
        for (std::size_t i = from.size() - 1; i > 0; --i)
          std::swap(from[i], from[make.Next(static_cast<unsigned>(i + 1))]);
        std::vector<Student> expected;
        for (Position i : from) expected.push_back(model[i]);
        roster.Reorder(from, shift);
        ASSERT_TRUE(roster.ToStudents() == expected);
        ExpectTextsInOrder(roster);
        model = std::move(expected);
      };
      reorder(std::uint32_t{0});
      if (HasFatalFailure()) return;
      reorder(std::size_t{0});
    }
  }
}

// Reordering by the places the students go to gives the same roster as by
// the places they come from, with the texts laid out again in order, for
// buckets of one student, of a few, and of more than a slot can tell
// (which are made smaller), and for a roster moved in parts on every core.
TEST(RosterTest, ReordersToTheGivenPlaces) {
  for (const auto& [count, shift] : {std::pair(700, 0u), std::pair(700, 1u), std::pair(700, 4u),
                                     std::pair(700, 20u), std::pair(140000, 0u)}) {
    SCOPED_TRACE("count " + std::to_string(count) + ", shift " + std::to_string(shift));
    StudentMaker make(shift + 11);
    std::vector<Student> model;
    for (int i = 0; i < count; ++i) model.push_back(make.ForFile(false));
    Roster roster = count < 1000 ? ReadRoster(RosterFileBytes(model)) : Roster(model);
    for (int i = 0; i < 30; ++i) {
      model.push_back(make.Typed());
      roster.Add(model.back());
    }
    std::unique_ptr<std::uint32_t[]> to(new std::uint32_t[model.size()]);
    for (std::size_t i = 0; i < model.size(); ++i) to[i] = static_cast<std::uint32_t>(i);
    for (std::size_t i = model.size() - 1; i > 0; --i)
      std::swap(to[i], to[make.Next(static_cast<unsigned>(i + 1))]);
    std::vector<std::size_t> from(model.size());
    for (std::size_t i = 0; i < model.size(); ++i) from[to[i]] = i;
    std::vector<Student> expected;
    for (std::size_t i : from) expected.push_back(model[i]);
    roster.ReorderTo(std::move(to), shift);
    ASSERT_TRUE(roster.ToStudents() == expected);
    ExpectTextsInOrder(roster);
  }
}

// A roster is listed and saved in pieces formatted on both cores, which
// small pieces bring to a small roster: the same bytes as one row or record
// at a time.
// The first student a roster file cannot hold is found wherever it stands
// in a roster looked through on every core, also when parts found others
// after it.
TEST(RosterTest, TheFirstUnsavableStudentIsTheFirst) {
  constexpr std::size_t kStudents = 200000;  // three parts
  const Student good("S1", "Li", 'M', "138", "wx", "D1", 90);
  const Student unsavable[] = {Student("S2", "Li Lei", 'M', "138", "wx", "D1", 90),
                               Student("S3", "Li", 'M', "", "wx", "D1", 90),
                               Student("S4", "Li", ' ', "138", "wx", "D1", 90)};
  const struct {
    std::vector<std::size_t> at;
    std::size_t first;  // kStudents: none
  } cases[] = {{{}, kStudents},
               {{0}, 0},
               {{kStudents - 1}, kStudents - 1},
               {{190000, 70000, 150000}, 70000},
               {{4097, 4096, 199000}, 4096}};
  for (const auto& c : cases) {
    std::vector<Student> students(kStudents, good);
    for (std::size_t k = 0; k < c.at.size(); ++k) students[c.at[k]] = unsavable[k % 3];
    const Roster roster(students);
    const std::optional<StudentView> found = FirstUnsavable(roster);
    ASSERT_EQ(found.has_value(), c.first < kStudents) << c.first;
    if (found) {
      EXPECT_EQ(*found, students[c.first]) << c.first;
    }
  }
}

TEST(RosterTest, RosterListsAndSavesInPiecesAsOneAtATime) {
  ScratchFolder folder;
  StudentMaker make(5);
  std::vector<Student> model;
  for (int i = 0; i < 301; ++i) model.push_back(make.ForFile(true));
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);
  Session session(console);
  session.roster = Roster(model);
  ListAll(session, 16);
  std::string rows;
  for (const Student& stu : model) rows += Row(stu);
  EXPECT_EQ(out.str(), rows);
  std::optional<SaveFile> file = SaveFile::Open("saved.txt");
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(WriteRoster(session.roster, *file, kRosterLayout, 8));
  file.reset();
  EXPECT_EQ(ReadFile("saved.txt"), RosterFileBytes(model));
}

TEST(RosterTest, KeepsTextsOfEveryLength) {
  Roster roster;
  std::vector<Student> model;
  for (std::size_t length : {0u, 1u, 16u, 254u, 255u, 256u, 65536u, 1u << 20}) {
    const std::string text(length, 'x');
    model.emplace_back(text, text + "n", 'M', text + "p", "w" + text, text, 1.5);
    roster.Add(model.back());
  }
  roster.Replace(3, model[7]);
  model[3] = model[7];
  EXPECT_TRUE(roster.ToStudents() == model);
}

}  // namespace

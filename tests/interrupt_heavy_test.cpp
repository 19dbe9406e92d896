// Ctrl-C during a long listing, with the optimised program on a terminal
// that does not read: the program waits in a write, and Ctrl-C stops it
// within a second; the roster stays whole and the program goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "formats/roster_format.h"
#include "terminal_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStudents = 200'000;

TEST(InterruptHeavyTest, CtrlCStopsAListingThatWaitsForTheTerminal) {
  const fs::path folder =
      fs::temp_directory_path() / ("stukel-interrupt-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  {
    std::string roster;
    AppendRosterHeader(roster);
    for (int i = 0; i < kStudents; ++i) {
      AppendRosterRecord(
          roster, Student("S" + std::to_string(i), "Name" + std::to_string(i % 997),
                          i % 2 ? 'M' : 'F', "138" + std::to_string(i), "wx", "D1", i % 100));
    }
    std::ofstream(folder / "stu.txt", std::ios::binary) << roster;
  }
  TerminalSession session(STUKEL_BINARY, folder);
  session.Answer("Please choose:", "2\r");
  // The terminal reads nothing for a while: the listing fills it and waits.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto pressed = std::chrono::steady_clock::now();
  session.Type("\x03");
  ASSERT_TRUE(session.WaitFor("\tInterrupted.\r\n"));
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1));
  session.Answer("PRESS ANY KEY TO RETURN TO THE MENU.", "\r");
  session.Answer("Please choose:", "14\r");
  EXPECT_TRUE(session.WaitFor("Students: " + std::to_string(kStudents) + "\r\n"));
  session.Answer("PRESS ANY KEY TO RETURN TO THE MENU.", "\r");
  session.Answer("Please choose:", "18\r");
  EXPECT_EQ(session.Finish(), 0);
  fs::remove_all(folder);
}

}  // namespace

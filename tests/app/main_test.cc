// The whole program at start-up: one run per register, and what it finds in
// its folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "program_session.h"
#include "session_texts.h"
#include "working_directory.h"

namespace fs = std::filesystem;

namespace {

const char kInUse[] = "habitats: cannot use save.dat: another run of habitats is using it\n";

class MainTest : public testing::Test {
 protected:
  MainTest() { writeFile("save.dat", kOneKennel); }
  const fs::path& folder() const { return directory.path(); }
  ScratchWorkingDirectory directory;
};

TEST_F(MainTest, SecondRunOnTheSameFileIsRefusedAndTouchesNothing) {
  ProgramSession first(folder(), ProgramSession::kPipes);
  ASSERT_TRUE(first.waitForOutput("Option: "));

  ProgramRun second = runProgram(folder(), kCoopSession);
  EXPECT_EQ(endOf(second.status), exitedWith(1));
  EXPECT_EQ(second.output, "");
  EXPECT_EQ(second.errors, kInUse);
  EXPECT_EQ(readFile("save.dat"), kOneKennel);
  EXPECT_EQ(filesIn(folder()), "save.dat");

  first.type(kCoopSession);
  EXPECT_EQ(endOf(first.wait()), exitedWith(0));
  EXPECT_EQ(readFile("save.dat"), kKennelAndCoop);
}

TEST_F(MainTest, RunThroughALinkToTheSameFileIsRefused) {
  ProgramSession first(folder(), ProgramSession::kPipes);
  ASSERT_TRUE(first.waitForOutput("Option: "));
  fs::create_directory("elsewhere");
  fs::create_symlink("../save.dat", "elsewhere/save.dat");
  ProgramRun second = runProgram(folder() / "elsewhere", kCoopSession);
  EXPECT_EQ(endOf(second.status), exitedWith(1));
  EXPECT_EQ(second.errors, kInUse);
  EXPECT_EQ(readFile("save.dat"), kOneKennel);
}

TEST_F(MainTest, RunAfterAKilledRunWorksWithNothingToCleanUp) {
  {
    ProgramSession killed(folder(), ProgramSession::kPipes);
    ASSERT_TRUE(killed.waitForOutput("Option: "));
    killed.sendSignal(SIGKILL);
    EXPECT_EQ(endOf(killed.wait()), killedBy(SIGKILL));
  }
  ProgramRun next = runProgram(folder(), kCoopSession);
  EXPECT_EQ(endOf(next.status), exitedWith(0));
  EXPECT_EQ(next.errors, "");
  EXPECT_EQ(readFile("save.dat"), kKennelAndCoop);
  EXPECT_EQ(filesIn(folder()), "save.dat");
}

TEST_F(MainTest, RunsInTwoFoldersDoNotBlockEachOther) {
  ProgramSession first(folder(), ProgramSession::kPipes);
  ASSERT_TRUE(first.waitForOutput("Option: "));
  fs::create_directory("other");
  ProgramRun second = runProgram(folder() / "other", kCoopSession);
  EXPECT_EQ(endOf(second.status), exitedWith(0));
  EXPECT_EQ(readFile("other/save.dat"), "1\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n");
  first.type("0\n");
  EXPECT_EQ(endOf(first.wait()), exitedWith(0));
}

TEST_F(MainTest, TemporaryFileOfAKilledSaveIsRemovedAndTheUsersFilesAreNot) {
  writeFile(".save.dat.tmp-31337-0", "2\nKENNEL\nyes\n");
  writeFile("save.dat.tmp", "the user's");
  writeFile(".save.dat.tmp-mine", "the user's too");
  ProgramRun run = runProgram(folder(), "0\n");
  EXPECT_EQ(endOf(run.status), exitedWith(0));
  EXPECT_EQ(filesIn(folder()), ".save.dat.tmp-mine save.dat save.dat.tmp");
  EXPECT_EQ(readFile("save.dat"), kOneKennel);
}

// Whether a process holds the lock on `folder`, as a run of the program
// takes it. Read from /proc/locks, without trying to take it: a test that
// held the lock even for a moment could make the program refuse itself.
bool folderIsLocked(const fs::path& folder) {
  struct stat status = {};
  if (::stat(folder.c_str(), &status) != 0) {
    return false;
  }
  // Each lock is a line such as "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953729 0 EOF".
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%lu", major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long>(status.st_ino));
  std::ifstream locks("/proc/locks");
  std::string number;
  std::string type;
  std::string mode;
  std::string access;
  std::string pid;
  std::string held;
  while (locks >> number >> type >> mode >> access >> pid >> held) {
    if (type == "FLOCK" && access == "WRITE" && held == file) {
      return true;
    }
    locks.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return false;
}

// Started with standard output closed, the lock could have been descriptor
// 1, which an interruption puts /dev/null on: the lock must hold all the
// same, through a long load and save ended by SIGTERM.
TEST_F(MainTest, LockHoldsThroughAnInterruptionWithStandardOutputClosed) {
  std::string big = "200000\n";
  for (int i = 0; i < 200000; ++i) {
    big += "COOP\n3\n4\nHen house\nBehind the barn\n12\n";
  }
  writeFile("save.dat", big);
  ProgramSession first(folder(), ProgramSession::kPipes, {}, [] { ::close(STDOUT_FILENO); });
  for (int tries = 0; tries < 3000 && !folderIsLocked(folder()); ++tries) {
    ::usleep(1000);
  }
  ASSERT_TRUE(folderIsLocked(folder()));
  ::usleep(20000);  // past the handler's installation, into the load
  first.sendSignal(SIGTERM);
  ProgramRun second = runProgram(folder(), kCoopSession);
  EXPECT_EQ(endOf(first.wait()), killedBy(SIGTERM));
  EXPECT_EQ(endOf(second.status), exitedWith(1));
  EXPECT_EQ(second.errors, kInUse);
  EXPECT_EQ(readFile("save.dat"), big);
}

// Every prompt is out before the program waits for its answer: the session
// types each answer only once its prompt has arrived, so a prompt left in a
// buffer stops the session.
TEST_F(MainTest, EveryPromptIsOutBeforeItsAnswerIsRead) {
  for (ProgramSession::Console console : {ProgramSession::kPipes, ProgramSession::kTerminal}) {
    writeFile("save.dat", "0\n");
    ProgramSession session(folder(), console);
    std::vector<std::pair<std::string, std::string>> steps;
    for (const auto& [dialog, answers] :
         {std::pair{kKennelDialog, std::array<std::string, 5>{"Rex", "Dogs", "2", "1", "0"}},
          {kStableDialog, {"Barn", "Ponies", "6", "400", "250"}},
          {kAcquariumDialog, {"Tank", "Fish", "40", "1.5", "1"}},
          {kCoopDialog, {"Hen house", "Behind the barn", "12", "3", "4"}},
          {kWebDialog, {"Corner", "Above the door", "1", "0.75", "0.5"}}}) {
      std::vector<std::pair<std::string, std::string>> created = dialogSteps(dialog, answers);
      steps.insert(steps.end(), created.begin(), created.end());
    }
    steps.emplace_back("Option: ", "0");
    for (const auto& [prompt, answer] : steps) {
      ASSERT_TRUE(session.waitForOutput(prompt)) << "no prompt \"" << prompt << "\"";
      session.type(answer + "\n");
    }
    EXPECT_EQ(endOf(session.wait()), exitedWith(0));
    EXPECT_EQ(readFile("save.dat").substr(0, 2), "5\n");
  }
}

}  // namespace

// The whole program at start-up: one run per register, and what it finds in
// its folder; and at exit on a full disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>

#include "program_session.h"
#include "session_texts.h"
#include "working_directory.h"

namespace fs = std::filesystem;

namespace {

// What a run says when the run `first` holds the lock.
std::string inUseBy(const ProgramSession& first) {
  return "habitats: cannot use save.dat: another run of habitats (pid " +
         std::to_string(first.processId()) + ") is using it\n";
}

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
  EXPECT_EQ(second.errors, inUseBy(first));
  EXPECT_EQ(readFile("save.dat"), kOneKennel);
  EXPECT_EQ(filesIn(folder()), ".save.dat.lock save.dat") << "the first run's lock file";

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
  EXPECT_EQ(second.errors, inUseBy(first));
  EXPECT_EQ(readFile("save.dat"), kOneKennel);
}

// Two names of one file, hard links in two folders, are one register: the
// run through the second is refused before its menu, whatever its folder.
TEST_F(MainTest, RunThroughAHardLinkInAnotherFolderIsRefused) {
  ProgramSession first(folder(), ProgramSession::kPipes);
  ASSERT_TRUE(first.waitForOutput("Option: "));
  fs::create_directory("elsewhere");
  fs::create_hard_link("save.dat", "elsewhere/save.dat");
  ProgramRun second = runProgram(folder() / "elsewhere", kCoopSession);
  EXPECT_EQ(endOf(second.status), exitedWith(1));
  EXPECT_EQ(second.output, "");
  EXPECT_EQ(second.errors, inUseBy(first));
  EXPECT_EQ(readFile("save.dat"), kOneKennel);
  first.type("0\n");
  EXPECT_EQ(endOf(first.wait()), exitedWith(0));
}

// The register that another program puts at save.dat's name during a run.
const char kPlacedRegister[] = "1\nSTABLE\n400\n250\nBarn\nPonies\n6\n";

// Puts kPlacedRegister at save.dat as a backup is restored: copied beside
// it, then renamed over it, by `cp` and `mv`.
void placeRegister() {
  writeFile("placed", kPlacedRegister);
  ASSERT_EQ(std::system("cp placed save.dat.copy && mv save.dat.copy save.dat && rm placed"), 0);
}

// Starts the program in `folder` on `console`, adds a coop, and puts
// another register at save.dat while the menu waits.
void addCoopThenPlaceRegister(ProgramSession& session, const char* lineEnd) {
  ASSERT_TRUE(session.waitForOutput("Option: "));
  for (const char* answer : {"4", "Hen house", "Behind the barn", "12", "3", "4"}) {
    session.type(std::string(answer) + lineEnd);
  }
  ASSERT_TRUE(session.waitForOutput("Option: "));
  placeRegister();
  session.type(std::string("0") + lineEnd);
}

// A register put at save.dat during the run, over the file read or where
// there was none, is never replaced: the save fails and says so, status 1,
// the other file intact and the coop in the journal, which the next start
// adds to that file.
TEST_F(MainTest, RegisterPutAtSaveDatDuringTheRunIsNeverReplaced) {
  const struct {
    bool saveDatAtStart;
    const char* why;
  } kCases[] = {
      {true, "it was replaced by another file during the run, and that file is left as it is"},
      {false,
       "a file was made at its name during the run, which started without one, and "
       "that file is left as it is"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.saveDatAtStart ? "over the file read" : "where there was none");
    fs::remove("save.dat");
    if (c.saveDatAtStart) {
      writeFile("save.dat", kOneKennel);
    }
    ProgramSession session(folder(), ProgramSession::kPipes);
    addCoopThenPlaceRegister(session, "\n");
    EXPECT_EQ(endOf(session.wait()), exitedWith(1));
    EXPECT_EQ(session.errors(), std::string("habitats: cannot save save.dat: ") + c.why +
                                    "; the homes added in this run are kept in save.dat.journal "
                                    "for the next start\n");
    EXPECT_EQ(readFile("save.dat"), kPlacedRegister);
    EXPECT_EQ(filesIn(folder()), "save.dat save.dat.journal");
    ProgramRun next = runProgram(folder(), "0\n");
    EXPECT_EQ(endOf(next.status), exitedWith(0));
    EXPECT_NE(next.errors.find("habitats: recovered 1 home from save.dat.journal"),
              std::string::npos)
        << next.errors;
    EXPECT_EQ(readFile("save.dat"), std::string(kPlacedRegister).replace(0, 1, "2") +
                                        "COOP\n3\n4\nHen house\nBehind the barn\n12\n");
    EXPECT_EQ(filesIn(folder()), "save.dat");
  }
}

// At a terminal the question after that failure says that saving again
// keeps the other file as save.dat.bak; Enter saves, and it is kept.
TEST_F(MainTest, SavingAgainAtATerminalKeepsTheRegisterPutThereAsTheBackup) {
  ProgramSession session(folder(), ProgramSession::kTerminal);
  addCoopThenPlaceRegister(session, "\r");
  ASSERT_TRUE(session.waitForOutput(
      "habitats: saving again keeps the file now at save.dat as save.dat.bak first"));
  ASSERT_TRUE(session.waitForOutput("Enter saves again, Ctrl-D leaves: "));
  session.type("\r");
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
  EXPECT_EQ(readFile("save.dat.bak"), kPlacedRegister);
  EXPECT_EQ(readFile("save.dat"), kKennelAndCoop);
  EXPECT_EQ(filesIn(folder()), "save.dat save.dat.bak");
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
// same, through a long load and save ended by SIGTERM. The first run is
// stopped after the signal, so that it still holds the lock, and the
// holder still shows, however slowly the second run starts.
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
  ::usleep(20000);  // the handler has put /dev/null on standard output
  ASSERT_TRUE(first.stop()) << "the first run ended before it could be stopped: "
                            << endOf(first.wait());
  ProgramRun second = runProgram(folder(), kCoopSession);
  first.resume();
  EXPECT_EQ(endOf(first.wait()), killedBy(SIGTERM));
  EXPECT_EQ(endOf(second.status), exitedWith(1));
  EXPECT_EQ(second.errors, inUseBy(first));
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

// A file system of 64 KB of the test's own, holding save.dat with one
// kennel and a filler that takes every byte left, as a full disk; mounted
// where the test runs as root, skipped elsewhere.
class FullDiskTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "only root can mount a small file system to fill";
    }
    std::filesystem::create_directory(disk);
    if (::mount("habitats-test", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
      GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    }
    mounted = true;
    writeFile(disk / "save.dat", kOneKennel);
    int filler = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(filler, 0);
    const std::string block(512, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
  }

  void TearDown() override {
    if (mounted) {
      ::umount2(disk.c_str(), MNT_DETACH);
    }
  }

  void freeSpace() { std::filesystem::remove(disk / "filler"); }

  // Starts the program at a terminal and adds a coop, then chooses 0: the
  // save fails and the question waits.
  static void addCoopAndExit(ProgramSession& session) {
    ASSERT_TRUE(session.waitForOutput("Option: "));
    session.type("4\r");
    for (const char* answer : {"Hen house\r", "Behind the barn\r", "12\r", "3\r", "4\r"}) {
      ASSERT_TRUE(session.waitForOutput(": "));
      session.type(answer);
    }
    ASSERT_TRUE(session.waitForOutput("Option: "));
    session.type("0\r");
    // The new file's random name stands between the two.
    ASSERT_TRUE(session.waitForOutput(kSaveFailedBefore));
    ASSERT_TRUE(session.waitForOutput(kSaveFailedAfter));
    ASSERT_TRUE(session.waitForOutput(kQuestion)) << session.output();
  }

  static constexpr char kJournalFailed[] =
      "habitats: warning: cannot make save.dat.journal (No space left on device); homes added "
      "from now on are kept only at exit";
  // The failure of the save, which names the new file that could not be
  // written, RANDOM standing for its random part.
  static constexpr char kSaveFailedBefore[] =
      "habitats: cannot save save.dat: cannot write '.save.dat.tmp-";
  static constexpr char kSaveFailedAfter[] =
      "': No space left on device; 1 home added in this run is in no file";
  static std::string saveFailed() {
    return std::string(kSaveFailedBefore) + "RANDOM" + kSaveFailedAfter;
  }
  static constexpr char kQuestion[] =
      "habitats: 1 home in no file; Enter saves again, Ctrl-D leaves: ";

  ScratchWorkingDirectory directory;
  std::filesystem::path disk = directory.path() / "disk";
  bool mounted = false;
};

TEST_F(FullDiskTest, RetryAfterSpaceIsFreedSavesEveryHome) {
  ProgramSession session(disk, ProgramSession::kTerminal);
  addCoopAndExit(session);
  freeSpace();
  session.type("\r");
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
  EXPECT_EQ(readFile(disk / "save.dat"), kKennelAndCoop);
  EXPECT_EQ(filesIn(disk), "save.dat");
  EXPECT_NE(session.output().find(kJournalFailed), std::string::npos);
}

// Leaving once space is back keeps the home in the journal, which the next
// start recovers.
TEST_F(FullDiskTest, LeavingKeepsTheHomesInTheJournalForTheNextStart) {
  ProgramSession session(disk, ProgramSession::kTerminal);
  addCoopAndExit(session);
  freeSpace();
  session.type("\x04");
  EXPECT_EQ(endOf(session.wait()), exitedWith(1));
  EXPECT_NE(session.output().find(
                "habitats: the homes added in this run are kept in save.dat.journal for the next "
                "start"),
            std::string::npos);
  EXPECT_EQ(readFile(disk / "save.dat"), kOneKennel);
  ProgramRun next = runProgram(disk, "0\n");
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.errors,
            "habitats: recovered 1 home from save.dat.journal, left by an earlier run\n");
  EXPECT_EQ(readFile(disk / "save.dat"), kKennelAndCoop);
  EXPECT_EQ(filesIn(disk), "save.dat");
}

// Ctrl-C at the question leaves too, with status 1: no signal ends the run.
TEST_F(FullDiskTest, CtrlCAtTheQuestionLeaves) {
  ProgramSession session(disk, ProgramSession::kTerminal);
  addCoopAndExit(session);
  session.type("\x03");
  EXPECT_EQ(endOf(session.wait()), exitedWith(1));
  EXPECT_EQ(readFile(disk / "save.dat"), kOneKennel);
  EXPECT_EQ(filesIn(disk), "filler save.dat");
}

// Through pipes nothing is asked: the failure says how many homes no file
// holds.
TEST_F(FullDiskTest, ThroughPipesTheFailureCountsTheHomesInNoFile) {
  ProgramRun run = runProgram(disk, kCoopSession);
  EXPECT_EQ(endOf(run.status), exitedWith(1));
  std::string errors =
      std::regex_replace(run.errors, std::regex("tmp-[0-9a-f]{16}'"), "tmp-RANDOM'");
  EXPECT_EQ(errors, std::string(kJournalFailed) + "\n" + saveFailed() + "\n");
  EXPECT_EQ(readFile(disk / "save.dat"), kOneKennel);
}

}  // namespace

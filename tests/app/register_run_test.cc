// A whole run of the register in the test's process, on a scripted console:
// the menu, the dialogs it opens, the homes added and saved, and how the
// run ends.

#include "app/register_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripted_console.h"
#include "session_texts.h"
#include "storage/text_lines.h"
#include "working_directory.h"

namespace {

class RegisterRunTest : public testing::Test {
 protected:
  // Runs the register on `console` in the test's folder.
  static RunEnd run(ScriptedConsole& console) {
    RunStorage storage;
    return runRegister(console, storage);
  }

  ScratchWorkingDirectory directory;
};

TEST(WriteMenuTest, ListsTheKindsThenTheListingAndTheExit) {
  ScriptedConsole console("");
  writeMenu(console);
  EXPECT_EQ(console.output(),
            "Menu: \n"
            "1 - Create a Kennel\n"
            "2 - Create a Stable\n"
            "3 - Create an Acquarium\n"
            "4 - Create a Coop\n"
            "5 - Create a Web\n"
            "6 - List all created homes\n"
            "0 - Exit\n");
}

TEST_F(RegisterRunTest, HomeCreatedAtTheMenuIsSavedAtExit) {
  writeFile("save.dat", kOneKennel);
  ScriptedConsole console(kCoopSession);
  RunEnd end = run(console);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(console.output(), menuAndPrompt() + dialogOutput(kCoopDialog) + menuAndPrompt());
  EXPECT_EQ(console.errors(), "");
  EXPECT_EQ(readFile("save.dat"), inTextLineEnds(kKennelAndCoop));
  EXPECT_EQ(filesIn(directory.path()), "save.dat");
}

// Nothing prevents two homes with the same name: both are kept, in order.
TEST_F(RegisterRunTest, SameAnswersTwiceGiveTwoHomes) {
  std::string coop = "4\nHen house\nBehind the barn\n12\n3\n4\n";
  ScriptedConsole console(coop + coop + "0\n");
  EXPECT_EQ(run(console).status, 0);
  std::string record = "COOP\n3\n4\nHen house\nBehind the barn\n12\n";
  EXPECT_EQ(readFile("save.dat"), inTextLineEnds("2\n" + record + record));
}

// An option without an action, a negative one among them, shows the menu
// again and nothing else; 6 lists every home, those loaded first.
TEST_F(RegisterRunTest, OtherOptionsShowTheMenuAgainAndSixLists) {
  writeFile("save.dat", kOneKennel);
  ScriptedConsole console("7\n-1\n6\n0\n");
  EXPECT_EQ(run(console).status, 0);
  std::string menu = menuAndPrompt();
  EXPECT_EQ(console.output(), menu + menu + menu +
                                  "Type: Kennel\nName: Rex\nDescription: Dogs\nCapacity: 2\n"
                                  "With water station: Yes\nWith Poop Dispenser: No\n\n" +
                                  menu);
  EXPECT_EQ(readFile("save.dat"), inTextLineEnds(kOneKennel));
}

TEST_F(RegisterRunTest, EndOfInputAtTheMenuSavesAsExitDoes) {
  ScriptedConsole console("4\nHen house\nBehind the barn\n12\n3\n4\n");
  EXPECT_EQ(run(console).status, 0);
  EXPECT_EQ(readFile("save.dat"),
            inTextLineEnds("1\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n"));
}

// A scripted console that is interrupted by SIGTERM when it shows `prompt`
// for the `times`-th time, before the answer is read.
class InterruptedConsole : public ScriptedConsole {
 public:
  InterruptedConsole(const std::string& input, std::string_view prompt, int times)
      : ScriptedConsole(input), prompt(prompt), times(times) {}

 protected:
  bool promptAndRead(std::string_view shown, std::string& line) override {
    if (shown == prompt && --times == 0) {
      interrupt(SIGTERM);
    }
    return ScriptedConsole::promptAndRead(shown, line);
  }

 private:
  std::string_view prompt;
  int times;
};

// The home of the dialog that the signal cut short is dropped; the others
// are saved, and the run ends by the signal, with nothing said yet.
TEST_F(RegisterRunTest, InterruptionInADialogDropsThatHomeAndSavesTheOthers) {
  InterruptedConsole console("4\nHen house\nBehind the barn\n12\n3\n4\n1\nRex\nDogs\n",
                             "Enter description: ", 2);
  RunEnd end = run(console);
  EXPECT_EQ(end.signal, SIGTERM);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(readFile("save.dat"),
            inTextLineEnds("1\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n"));
  EXPECT_EQ(console.errors(), "");
  std::string output = console.output();
  EXPECT_EQ(output.substr(output.rfind(kKennelDialog.title)),
            std::string(kKennelDialog.title) + "\nEnter name: Enter description: ");
  EXPECT_EQ(filesIn(directory.path()), "save.dat");
}

TEST_F(RegisterRunTest, SecondRunOnTheSameRegisterIsRefusedAndSaysWhy) {
  RunStorage first;
  ASSERT_EQ(first.lock().endStatus, std::nullopt);
  ScriptedConsole console(kCoopSession);
  RunEnd end = run(console);
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(console.output(), "");
  EXPECT_EQ(console.errors(),
            "habitats: cannot use save.dat: another run of habitats is using it\n");
#ifdef _WIN32
  // Windows locks no folder: the first run holds its lock file.
  EXPECT_EQ(filesIn(directory.path()), ".save.dat.lock");
#else
  EXPECT_EQ(filesIn(directory.path()), "");
#endif
}

// A scripted console, at a terminal or not, on which save.dat becomes a
// folder once a home is added, so that the save at exit fails; its answers
// to the question after a failed save are `answers`, in order, the end of
// input after them. The folder goes, as the cause of a failure would, just
// before the answer numbered `freedAt`, counted from 1; 0 for never.
class FailingSaveConsole : public ScriptedConsole {
 public:
  FailingSaveConsole(ConsoleTerminals terminals, std::vector<std::string> answers, int freedAt)
      : ScriptedConsole("4\nHen house\nBehind the barn\n12\n3\n4\n0\n", terminals),
        answers(std::move(answers)),
        freedAt(freedAt) {}

  std::optional<std::string> askOnError(std::string_view question) override {
    writeError(question);
    if (++asked == freedAt) {
      std::filesystem::remove("save.dat");
    }
    if (answers.empty()) {
      return std::nullopt;
    }
    std::string answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }

 protected:
  bool promptAndRead(std::string_view shown, std::string& line) override {
    if (shown == "Option: " && ++options == 2) {
      std::filesystem::create_directory("save.dat");
    }
    return ScriptedConsole::promptAndRead(shown, line);
  }

 private:
  std::vector<std::string> answers;
  int freedAt;
  int asked = 0;
  int options = 0;
};

const char kCoop[] = "1\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n";
const char kFailedWithTheCoopJournaled[] =
    "habitats: cannot save save.dat: not a regular file; the homes added in this run are kept "
    "in save.dat.journal for the next start\n";
const char kQuestionWithNothingLost[] =
    "habitats: no home would be lost; Enter saves again, Ctrl-D leaves: ";

// At a terminal a failed save asks on the error stream, never on the
// output, after each failure; each retry is a whole new save; leaving ends
// with status 1, the home kept in the journal.
TEST_F(RegisterRunTest, FailedSaveAtATerminalAsksToSaveAgainOrLeave) {
  struct Case {
    std::vector<std::string> answers;
    int freedAt;
    int failures;
    int status;
  };
  const Case kCases[] = {
      {{""}, 1, 1, 0},         // Enter once the cause is gone: saved
      {{"", ""}, 2, 2, 0},     // Enter too early, then again
      {{"leave"}, 0, 1, 1},    // a word that says to leave
      {{" Quit "}, 0, 1, 1},   // another, in capitals, blanks around it
      {{}, 0, 1, 1},           // Ctrl-D
      {{"yes", "n"}, 0, 2, 1}  // a retry that fails, then a leave
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.answers.empty() ? std::string("end of input") : row.answers.back());
    FailingSaveConsole console({.output = true, .error = true, .input = true}, row.answers,
                               row.freedAt);
    EXPECT_EQ(run(console).status, row.status);
    std::string failures;
    for (int failure = 0; failure < row.failures; ++failure) {
      failures += std::string(kFailedWithTheCoopJournaled) + kQuestionWithNothingLost + "\n";
    }
    // The end of the question's line is the editor's, at a real terminal.
    EXPECT_EQ(console.errors(), row.answers.empty() ? failures + "\n" : failures);
    EXPECT_EQ(console.output().find("habitats:"), std::string::npos);
    if (row.status == 0) {
      EXPECT_EQ(readFile("save.dat"), kCoop);
      EXPECT_EQ(filesIn(directory.path()), "save.dat");
    } else {
      EXPECT_NE(readFile("save.dat.journal").find("Hen house"), std::string::npos);
    }
    std::filesystem::remove_all("save.dat");
    std::filesystem::remove("save.dat.journal");
  }
}

// Through pipes, or where only one of input and output is a terminal, the
// failure is said once and the run ends with status 1.
TEST_F(RegisterRunTest, FailedSaveAwayFromATerminalAsksNothing) {
  for (ConsoleTerminals terminals : {ConsoleTerminals{}, ConsoleTerminals{.output = true},
                                     ConsoleTerminals{.error = true, .input = true}}) {
    FailingSaveConsole console(terminals, {""}, 1);
    EXPECT_EQ(run(console).status, 1);
    EXPECT_EQ(console.errors(), kFailedWithTheCoopJournaled);
    std::filesystem::remove_all("save.dat");
    std::filesystem::remove("save.dat.journal");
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
  void addCoopAndExit(ProgramSession& session) {
    ASSERT_TRUE(session.waitForOutput("Option: "));
    session.type("4\r");
    for (const char* answer : {"Hen house\r", "Behind the barn\r", "12\r", "3\r", "4\r"}) {
      ASSERT_TRUE(session.waitForOutput(": "));
      session.type(answer);
    }
    ASSERT_TRUE(session.waitForOutput("Option: "));
    session.type("0\r");
    ASSERT_TRUE(session.waitForOutput(kSaveFailed));
    ASSERT_TRUE(session.waitForOutput(kQuestion)) << session.output();
  }

  static constexpr char kJournalFailed[] =
      "habitats: warning: cannot make save.dat.journal (No space left on device); homes added "
      "from now on are kept only at exit";
  static constexpr char kSaveFailed[] =
      "habitats: cannot save save.dat: No space left on device; 1 home added in this run is in "
      "no file";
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
  EXPECT_EQ(run.errors, std::string(kJournalFailed) + "\n" + kSaveFailed + "\n");
  EXPECT_EQ(readFile(disk / "save.dat"), kOneKennel);
}

TEST(SayInterruptedTest, StartsOnALineOfItsOwnAtATerminal) {
  for (bool terminal : {false, true}) {
    ScriptedConsole console("", {.error = terminal});
    sayInterrupted(console);
    EXPECT_EQ(console.errors(), std::string(terminal ? "\n" : "") +
                                    "habitats: interrupted; the register was saved to save.dat\n");
  }
}

}  // namespace

// A whole run of the register in the test's process, on a scripted console:
// the menu, the dialogs it opens, the homes added and saved, and how the
// run ends.

#include "app/register_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform_words.h"
#include "scripted_console.h"
#include "session_texts.h"
#include "storage/formats/text_lines.h"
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

// A console whose every answer is typed only once it is asked for, as at a
// terminal, and which notes what was written each time work before waiting
// was due.
class TypedConsole : public ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  bool inputIsWaiting() override {
    writtenWhenDue.push_back(output());
    return false;
  }
  std::vector<std::string> writtenWhenDue;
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

// The menu after a dialog goes out whole before the new home is made
// durable, so that the terminal shows it while the disk syncs; only the
// prompt waits for the sync.
TEST_F(RegisterRunTest, HomeTypedIsMadeDurableAfterTheMenuAndBeforeThePrompt) {
  TypedConsole console(kCoopSession);
  EXPECT_EQ(run(console).status, 0);
  std::string menu = menuAndPrompt();
  menu.resize(menu.size() - std::string_view("Option: ").size());
  ASSERT_FALSE(console.writtenWhenDue.empty());
  EXPECT_EQ(console.writtenWhenDue.front(), menuAndPrompt() + dialogOutput(kCoopDialog) + menu);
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
// again and nothing else; the option after the kinds' lists every home,
// those loaded first.
TEST_F(RegisterRunTest, OtherOptionsShowTheMenuAgainAndTheOneAfterTheKindsLists) {
  writeFile("save.dat", kOneKennel);
  ScriptedConsole console(answerWithoutAction() + "\n-1\n" + listingAnswer() + "\n0\n");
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
  EXPECT_EQ(console.errors(), "habitats: cannot use save.dat: " + inUseByThisProcess() + "\n");
  EXPECT_EQ(filesIn(directory.path()), ".save.dat.lock") << "the first run's lock file";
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
const std::string kFailedWithTheCoopJournaled =
    "habitats: cannot save save.dat: " + folderInWords() +
    "; the homes added in this run are kept in save.dat.journal for the next start\n";
// Ctrl-D, or Ctrl-Z Enter on Windows.
const std::string kQuestionWithNothingLost =
    "habitats: no home would be lost; Enter saves again, " + std::string(endOfInputKeys()) +
    " leaves: ";

// The error stream after `failures` failed saves, each asked about; Ctrl-D
// at the last question has the program end its line.
std::string failedAndAsked(int failures, bool endOfInput) {
  std::string said;
  for (int failure = 0; failure < failures; ++failure) {
    said += kFailedWithTheCoopJournaled + kQuestionWithNothingLost + "\n";
  }
  return endOfInput ? said + "\n" : said;
}

// The coop is in save.dat once saved, else in the journal; either is then
// removed for the next case.
void expectCoopKept(bool saved, const std::filesystem::path& folder) {
  if (saved) {
    EXPECT_EQ(readFile("save.dat"), inTextLineEnds(kCoop));
    EXPECT_EQ(filesIn(folder), "save.dat");
  } else {
    EXPECT_NE(readFile("save.dat.journal").find("Hen house"), std::string::npos);
  }
  std::filesystem::remove_all("save.dat");
  std::filesystem::remove("save.dat.journal");
}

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
    EXPECT_EQ(console.errors(), failedAndAsked(row.failures, row.answers.empty()));
    EXPECT_EQ(console.output().find("habitats:"), std::string::npos);
    expectCoopKept(row.status == 0, directory.path());
  }
}

// Through pipes, or where only some of input, output and error are a
// terminal, the failure is said once and the run ends with status 1.
TEST_F(RegisterRunTest, FailedSaveAwayFromATerminalAsksNothing) {
  for (ConsoleTerminals terminals :
       {ConsoleTerminals{}, ConsoleTerminals{.output = true},
        ConsoleTerminals{.error = true, .input = true},
        ConsoleTerminals{.output = true, .error = false, .input = true}}) {
    FailingSaveConsole console(terminals, {""}, 1);
    EXPECT_EQ(run(console).status, 1);
    EXPECT_EQ(console.errors(), kFailedWithTheCoopJournaled);
    expectCoopKept(false, directory.path());
  }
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

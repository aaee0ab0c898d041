// A whole run of the register in the test's process, on a scripted console:
// the menu, the dialogs it opens, the homes added and saved, and how the
// run ends.

#include "app/register_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <string_view>

#include "program_session.h"
#include "scripted_console.h"
#include "session_texts.h"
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
  EXPECT_EQ(readFile("save.dat"), kKennelAndCoop);
  EXPECT_EQ(filesIn(directory.path()), "save.dat");
}

// Nothing prevents two homes with the same name: both are kept, in order.
TEST_F(RegisterRunTest, SameAnswersTwiceGiveTwoHomes) {
  std::string coop = "4\nHen house\nBehind the barn\n12\n3\n4\n";
  ScriptedConsole console(coop + coop + "0\n");
  EXPECT_EQ(run(console).status, 0);
  std::string record = "COOP\n3\n4\nHen house\nBehind the barn\n12\n";
  EXPECT_EQ(readFile("save.dat"), "2\n" + record + record);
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
  EXPECT_EQ(readFile("save.dat"), kOneKennel);
}

TEST_F(RegisterRunTest, EndOfInputAtTheMenuSavesAsExitDoes) {
  ScriptedConsole console("4\nHen house\nBehind the barn\n12\n3\n4\n");
  EXPECT_EQ(run(console).status, 0);
  EXPECT_EQ(readFile("save.dat"), "1\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n");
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
  EXPECT_EQ(readFile("save.dat"), "1\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n");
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
  EXPECT_EQ(filesIn(directory.path()), "");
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

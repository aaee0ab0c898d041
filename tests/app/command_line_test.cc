/*
 * Checks how the program answers its command line, at two levels. The table and the help test
 * start the real program in a scratch folder and look at its exit status, its two output streams
 * and the files left behind. The unit tests call answerCommandLine directly with a scripted
 * console, which is where the help text is compared in full.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/version.h"
#include "console/line_editor.h"
#include "program_session.h"
#include "scripted_console.h"
#include "working_directory.h"

namespace {

// Ends each refusal in the table. It is a char array, so the rows wrap it in std::string before
// joining it to a literal with +.
const char kTryHelp[] = "Try 'habitats --help'.\n";

struct CommandLineCase {
  std::vector<std::string> arguments;
  std::string status;
  std::string output;  // the start of standard output
  std::string errors;
  // GoogleTest finds this by argument-dependent lookup and prints a failing row with it. The
  // quotes keep an empty argument visible, as ''.
  friend void PrintTo(const CommandLineCase& c, std::ostream* os) {
    for (const std::string& argument : c.arguments) {
      *os << "'" << argument << "' ";
    }
  }
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

// The real program, in an empty folder, with a menu choice on its input that
// it must not read: no menu runs and no file appears.
TEST_P(CommandLineTest, AnswersOrRefusesWithoutTheMenuAndTouchesNoFile) {
  ScratchWorkingDirectory directory;
  // The input is a whole session, from 4 for a coop to 0 for exit, so a menu run by mistake would
  // save a register and fail the check of the folder.
  ProgramRun run =
      runProgram(directory.path(), "4\nHen house\n\n1\n2\n3\n0\n", GetParam().arguments);
  EXPECT_EQ(endOf(run.status), GetParam().status);
  // Only as many bytes as the row gives are compared, so the --help row can stop after its usage
  // line.
  EXPECT_EQ(run.output.substr(0, GetParam().output.size()), GetParam().output);
  // An empty expectation matches the start of anything, so a refusal needs this check that nothing
  // was printed.
  if (GetParam().output.empty()) {
    EXPECT_EQ(run.output, "");
  }
  EXPECT_EQ(run.errors, GetParam().errors);
  EXPECT_EQ(filesIn(directory.path()), "");
}

// Of two arguments the second is the one refused, even where it is known alone: --help --version
// names '--version'. An empty argument still counts as one and is refused.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        CommandLineCase{{"--help"}, exitedWith(0), "Usage: habitats [--help | --version]\n", ""},
        CommandLineCase{
            {"--version"}, exitedWith(0), "habitats " + std::string(kVersion) + "\n", ""},
        CommandLineCase{{"-h"},
                        exitedWith(2),
                        "",
                        "habitats: unrecognized argument '-h'\n" + std::string(kTryHelp)},
        CommandLineCase{{"save.dat"},
                        exitedWith(2),
                        "",
                        "habitats: unrecognized argument 'save.dat'\n" + std::string(kTryHelp)},
        CommandLineCase{{""},
                        exitedWith(2),
                        "",
                        "habitats: unrecognized argument ''\n" + std::string(kTryHelp)},
        CommandLineCase{{"--help", "--version"},
                        exitedWith(2),
                        "",
                        "habitats: unrecognized argument '--version'\n" + std::string(kTryHelp)},
        CommandLineCase{{"--version", "x"},
                        exitedWith(2),
                        "",
                        "habitats: unrecognized argument 'x'\n" + std::string(kTryHelp)}));

TEST(CommandLineHelpTest, SaysWhatTheProgramDoesWhichFileItKeepsAndWhereTheManualIs) {
  ScratchWorkingDirectory directory;
  ProgramRun run = runProgram(directory.path(), "", {"--help"});
  EXPECT_NE(run.output.find("homes for animals"), std::string::npos);
  EXPECT_NE(run.output.find("save.dat"), std::string::npos);
  EXPECT_NE(run.output.find("man habitats"), std::string::npos);
  EXPECT_NE(run.output.find("man -l build/habitats.1"), std::string::npos)
      << "the page as built, before it is installed";
}

TEST(CommandLineUnitTest, NoArgumentRunsTheMenu) {
  const char* argv[] = {"habitats"};
  ScriptedConsole console("");
  // No value means that nothing was answered and the menu is to run; --help below gives 0 instead.
  EXPECT_EQ(answerCommandLine(console, 1, argv), std::nullopt);
  EXPECT_EQ(console.output(), "");
}

// The help names every kind of home, and the line editing where it was
// built in, its paragraphs wrapped to 76 columns.
TEST(CommandLineUnitTest, HelpNamesEveryKindOfHome) {
  // The paragraph depends on the build, so the expectation follows it. Its closing blank line
  // belongs to it, leaving no gap when it is absent.
  std::string lineEditing =
      LineEditor::built()
          ? "At a terminal an answer is edited as it is typed: the arrow keys, Home and\n"
            "End, Backspace and Delete; the up arrow recalls the answers of this run,\n"
            "kept in memory only. It needs a UTF-8 character set, which a C or POSIX\n"
            "locale is taken to be.\n"
            "\n"
          : "";
  const char* argv[] = {"habitats", "--help"};
  ScriptedConsole console("");
  EXPECT_EQ(answerCommandLine(console, 2, argv), 0);
  EXPECT_EQ(console.output(),
            "Usage: habitats [--help | --version]\n"
            "\n"
            "Keeps a register of homes for animals: kennels, stables, acquariums, coops\n"
            "and webs. A menu at the terminal creates homes and lists them. The register\n"
            "is read from save.dat in the working directory at start-up and written back\n"
            "at exit.\n"
            "\n"
            "  --help     show this help and exit\n"
            "  --version  show the version and exit\n"
            "\n" +
                lineEditing +
                "More in the manual: man habitats once installed, or man -l build/habitats.1\n"
                "from the build.\n");
}

}  // namespace

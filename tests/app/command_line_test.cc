/*
 * Checks how the program answers its arguments, both from outside and from within. The table of
 * cases and the help tests run the built program in a scratch folder and look at what it prints;
 * the table also checks how it ended and that no file was left. The unit tests call
 * answerCommandLine directly on a scripted console, where the whole text can be compared. Its
 * result is an exit status when the arguments settle the run, and nothing when the menu is to
 * follow.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/version.h"
#include "console/line_editor.h"
#include "console/visible_controls.h"
#include "program_session.h"
#include "scripted_console.h"
#include "working_directory.h"

namespace fs = std::filesystem;

namespace {

// Ends every expected refusal; standard error is compared whole, so the line end counts too.
const char kTryHelp[] = "Try 'habitats --help'.\n";

// One run and what must come of it. An empty `output` demands that nothing at all is printed,
// while any other value need only match the beginning.
struct CommandLineCase {
  std::vector<std::string> arguments;
  std::string status;
  std::string output;  // the start of standard output
  std::string errors;
  // GoogleTest finds this by argument-dependent lookup when it prints a case. Controls are made
  // visible here too, or the case with an escape sequence would act on the terminal that shows the
  // test's results.
  friend void PrintTo(const CommandLineCase& c, std::ostream* os) {
    for (const std::string& argument : c.arguments) {
      *os << "'" << withVisibleControls(argument) << "' ";
    }
  }
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

// The real program, in an empty folder, with a menu choice on its input that
// it must not read: no menu runs and no file appears.
TEST_P(CommandLineTest, AnswersOrRefusesWithoutTheMenuAndTouchesNoFile) {
  ScratchWorkingDirectory directory;
  ProgramRun run =
      runProgram(directory.path(), "4\nHen house\n\n1\n2\n3\n0\n", GetParam().arguments);
  EXPECT_EQ(endOf(run.status), GetParam().status);
  EXPECT_EQ(run.output.substr(0, GetParam().output.size()), GetParam().output);
  // The prefix comparison above holds for any output when the expected text is empty, so silence
  // needs a check of its own.
  if (GetParam().output.empty()) {
    EXPECT_EQ(run.output, "");
  }
  EXPECT_EQ(run.errors, GetParam().errors);
  EXPECT_EQ(filesIn(directory.path()), "");
}

const char kUsageLine[] = "Usage: habitats [-h | --help | --version]\n";
const std::string kVersionLine = "habitats " + std::string(kVersion) + "\n";

// `argument` is the one to be blamed, in the form in which it is shown: it need not come first in
// `arguments`, nor be spelled the same when it holds controls.
CommandLineCase refused(std::vector<std::string> arguments, const std::string& argument) {
  return {std::move(arguments), exitedWith(2), "",
          "habitats: unrecognized argument '" + argument + "'\n" + kTryHelp};
}

// Of several options the first decides the answer, but one bad argument anywhere refuses the whole
// line: "--help --bogus" prints no help. After "--" even "--help" is refused, and so is a second
// "--". In the last case ESC (0x1b) shows as ^[ and 0x9b, the same byte with its high bit set, as
// M-^[.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(CommandLineCase{{"--help"}, exitedWith(0), kUsageLine, ""},
                    CommandLineCase{{"-h"}, exitedWith(0), kUsageLine, ""},
                    CommandLineCase{{"--version"}, exitedWith(0), kVersionLine, ""},
                    CommandLineCase{{"--help", "--version"}, exitedWith(0), kUsageLine, ""},
                    CommandLineCase{{"--version", "-h"}, exitedWith(0), kVersionLine, ""},
                    CommandLineCase{{"--version", "--version"}, exitedWith(0), kVersionLine, ""},
                    refused({"--", "--"}, "--"),
                    CommandLineCase{{"--help", "--"}, exitedWith(0), kUsageLine, ""},
                    refused({"save.dat"}, "save.dat"), refused({""}, ""),
                    refused({"--version", "x"}, "x"), refused({"x", "--help"}, "x"),
                    refused({"--help", "--bogus"}, "--bogus"), refused({"-hv"}, "-hv"),
                    refused({"--", "--help"}, "--help"), refused({"--", "save.dat"}, "save.dat"),
                    refused({"--help", "--", "x"}, "x"),
                    // An argument's controls are shown, not sent to the terminal.
                    refused({"\x1b[2J\x9b"}, "^[[2JM-^[")));

TEST(CommandLineHelpTest, SaysWhatTheProgramDoesWhichFileItKeepsAndWhereTheManualIs) {
  ScratchWorkingDirectory directory;
  ProgramRun run = runProgram(directory.path(), "", {"--help"});
  EXPECT_NE(run.output.find("homes for animals"), std::string::npos);
  EXPECT_NE(run.output.find("save.dat"), std::string::npos);
  EXPECT_NE(run.output.find("More in the manual: man habitats\n"), std::string::npos);
}

// Help as a copy of the program in `folder` gives it.
std::string helpOfCopyIn(const fs::path& folder) {
  // The copy keeps the permission bits of the original, so it can be run.
  fs::copy_file(HABITATS_PROGRAM, folder / "habitats");
  std::string help;
  FILE* out = ::popen(((folder / "habitats").string() + " --help").c_str(), "r");
  // `c` stays an int until it is known not to be EOF; as a char, a 0xff byte could be taken for
  // the end.
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
    help.push_back(static_cast<char>(c));
  }
  // pclose waits for the command and gives its wait status, which is 0 only for a normal exit with
  // status 0.
  EXPECT_EQ(::pclose(out), 0);
  return help;
}

const char kBuildPage[] = "This build's page, before it is installed: man -l ";

// The page as built lies beside the program in the build folder; an
// installed program has none beside it.
TEST(CommandLineHelpTest, NamesThePageAsBuiltOnlyWhereItLiesBesideTheProgram) {
  ScratchWorkingDirectory directory;
  std::string asBuilt = runProgram(directory.path(), "", {"--help"}).output;
  // canonical throws when the page does not exist, so this test needs the manual page built as
  // well as the program.
  fs::path builtPage = fs::canonical(fs::path(HABITATS_PROGRAM).parent_path() / "habitats.1");
  EXPECT_NE(asBuilt.find(kBuildPage + builtPage.string() + "\n"), std::string::npos) << asBuilt;

  fs::create_directory("bin");
  std::string installed = helpOfCopyIn(directory.path() / "bin");
  EXPECT_NE(installed.find("More in the manual: man habitats\n"), std::string::npos);
  EXPECT_EQ(installed.find("man -l"), std::string::npos) << installed;

  // The same copied program now has a page beside it and must name that one, which shows that the
  // lookup follows the running program's own folder and not a path fixed at the build.
  fs::create_directory("with_page");
  writeFile("with_page/habitats.1", ".TH HABITATS 1\n");
  std::string besidePage = helpOfCopyIn(directory.path() / "with_page");
  fs::path page = fs::canonical("with_page/habitats.1");
  EXPECT_NE(besidePage.find(kBuildPage + page.string() + "\n"), std::string::npos) << besidePage;
}

TEST(CommandLineUnitTest, NoArgumentRunsTheMenu) {
  const char* argv[] = {"habitats"};
  ScriptedConsole console("");
  EXPECT_EQ(answerCommandLine(console, 1, argv), std::nullopt);
  EXPECT_EQ(console.output(), "");
}

// The help names every kind of home, and the line editing where it was
// built in, its paragraphs wrapped to 76 columns.
TEST(CommandLineUnitTest, HelpNamesEveryKindOfHome) {
  // The paragraph carries its own blank line at the end, so leaving it out still leaves exactly
  // one blank line before the manual's.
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
            "Usage: habitats [-h | --help | --version]\n"
            "\n"
            "Keeps a register of homes for animals: kennels, stables, acquariums, coops\n"
            "and webs. A menu at the terminal creates homes and lists them. The register\n"
            "is read from save.dat in the working directory at start-up and written back\n"
            "at exit.\n"
            "\n"
            "  -h, --help  show this help and exit\n"
            "  --version   show the version and exit\n"
            "\n" +
                lineEditing + "More in the manual: man habitats\n");
}

// Unlike the refused "-- --", a single "--" has nothing after it to refuse, so the result is the
// same as with no argument.
TEST(CommandLineUnitTest, TwoDashesAloneEndTheOptionsAndRunTheMenu) {
  const char* argv[] = {"habitats", "--"};
  ScriptedConsole console("");
  EXPECT_EQ(answerCommandLine(console, 2, argv), std::nullopt);
  EXPECT_EQ(console.output(), "");
}

}  // namespace

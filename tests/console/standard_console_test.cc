// What reaches standard output, and what the user learns when it does not:
// the end of input in a dialog, answers with CR LF line ends, an output that
// fails or was closed, and stored text listed at a terminal.

#include "console/standard_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "program_session.h"
#include "session_texts.h"
#include "working_directory.h"

namespace fs = std::filesystem;

namespace {

const char kHomeNotAdded[] = "habitats: the input ended inside a dialog; its home was not added\n";

class StandardConsoleTest : public testing::Test {
 protected:
  StandardConsoleTest() { writeFile("save.dat", kOneKennel); }
  const fs::path& folder() const { return directory.path(); }
  ScratchWorkingDirectory directory;
};

// Runs the program to the end of input at the prompt of `dialog` after
// `answered` answers: that prompt is the last byte written, the home is
// dropped, which is said once, and the register is saved as at "0".
void expectEndOfInputDropsTheHome(const fs::path& folder, const DialogTexts& dialog,
                                  size_t answered) {
  std::string input = std::string(dialog.option) + "\n";
  std::string expected = menuAndPrompt() + dialog.title + "\n";
  for (size_t prompt = 0; prompt <= answered; ++prompt) {
    expected += dialog.prompts[prompt];
    input += prompt < answered ? "1\n" : "";
  }
  ProgramRun run = runProgram(folder, input);
  SCOPED_TRACE(std::string(dialog.title) + " at " + dialog.prompts[answered]);
  EXPECT_EQ(endOf(run.status), exitedWith(0));
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.errors, kHomeNotAdded);
  EXPECT_EQ(readFile("save.dat"), kOneKennel);
  EXPECT_EQ(filesIn(folder), "save.dat");
}

// The end of input at each prompt of each dialog.
TEST_F(StandardConsoleTest, EndOfInputInADialogDropsTheHomeAndSaves) {
  for (const DialogTexts& dialog : kDialogs) {
    for (size_t answered = 0; answered < dialog.prompts.size(); ++answered) {
      expectEndOfInputDropsTheHome(folder(), dialog, answered);
    }
  }
}

// At a terminal the shell's prompt then starts on a line of its own, after
// the line that says the home was not added.
TEST_F(StandardConsoleTest, EndOfInputAtATerminalEndsThePromptsLine) {
  ProgramSession session(folder(), ProgramSession::kTerminal);
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.type("4\r");
  ASSERT_TRUE(session.waitForOutput(kCoopDialog.prompts[0]));
  session.type("Hen house\r");
  ASSERT_TRUE(session.waitForOutput(kCoopDialog.prompts[1]));
  session.type("\x04");
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
  const std::string& shown = session.output();
  EXPECT_EQ(shown.substr(shown.rfind(kCoopDialog.prompts[1])),
            std::string(kCoopDialog.prompts[1]) + "\r\n" +
                "habitats: the input ended inside a dialog; its home was not added\r\n");
  EXPECT_EQ(readFile("save.dat"), kOneKennel);
}

TEST_F(StandardConsoleTest, AnswersWithCrLfLineEndsSaveAsWithLineFeeds) {
  std::string crlf;
  for (char c : std::string(kCoopSession)) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  ProgramRun run = runProgram(folder(), crlf);
  EXPECT_EQ(endOf(run.status), exitedWith(0));
  EXPECT_EQ(readFile("save.dat"), kKennelAndCoop);
}

// Answers that end in more than one CR: what the listing shows is what
// save.dat holds, and so what the next start shows.
TEST_F(StandardConsoleTest, AnswersEndingInCarriageReturnsAreStoredAndListedWithoutThem) {
  std::string answers = "4\nHen house\r\r\nBehind the barn\r\r\r\n12\r\r\n3\n4\n";
  ProgramRun run = runProgram(folder(), answers + listingAnswer() + "\n0\n");
  EXPECT_EQ(endOf(run.status), exitedWith(0));
  EXPECT_NE(run.output.find("Name: Hen house\nDescription: Behind the barn\nCapacity: 12\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(readFile("save.dat"), kKennelAndCoop);
}

// Runs kCoopSession with standard output replaced by `setUp` in the child;
// with `arguments`, which end the run at once, nothing is typed, as the
// program may be gone before the input could be.
ProgramRun runWithOutput(const fs::path& folder, const std::function<void()>& setUp,
                         const std::vector<std::string>& arguments = {}) {
  ProgramSession session(folder, ProgramSession::kPipes, arguments, setUp);
  if (arguments.empty()) {
    session.type(kCoopSession);
  }
  session.closeInput();
  int status = session.wait();
  return {status, session.output(), session.errors()};
}

// Standard output on the device that /dev/full is, made in the test's
// folder where allowed.
std::function<void()> outputToAFullDevice(const fs::path& folder) {
  fs::path full = "/dev/full";
  if (::mknod("full", S_IFCHR | 0666, makedev(1, 7)) == 0) {
    full = folder / "full";
  }
  return [full] {
    int fd = ::open(full.c_str(), O_WRONLY);
    ::dup2(fd, STDOUT_FILENO);
  };
}

TEST_F(StandardConsoleTest, FullOutputIsSaidOnceAtExitAfterTheSave) {
  ProgramRun run = runWithOutput(folder(), outputToAFullDevice(folder()));
  EXPECT_EQ(endOf(run.status), exitedWith(1));
  EXPECT_EQ(run.errors, "habitats: cannot write to standard output: No space left on device\n");
  EXPECT_EQ(readFile("save.dat"), kKennelAndCoop);
}

TEST_F(StandardConsoleTest, HelpAndVersionThatCannotBeWrittenAreSaid) {
  for (const char* option : {"--help", "--version"}) {
    ProgramRun run = runWithOutput(folder(), outputToAFullDevice(folder()), {option});
    EXPECT_EQ(endOf(run.status), exitedWith(1)) << option;
    EXPECT_EQ(run.errors, "habitats: cannot write to standard output: No space left on device\n")
        << option;
  }
}

TEST_F(StandardConsoleTest, ClosedOutputIsSaidOnceAtExitAfterTheSave) {
  ProgramRun run = runWithOutput(folder(), [] { ::close(STDOUT_FILENO); });
  EXPECT_EQ(endOf(run.status), exitedWith(1));
  EXPECT_EQ(run.errors, "habitats: cannot write to standard output: Bad file descriptor\n");
  EXPECT_EQ(readFile("save.dat"), kKennelAndCoop);
}

// What a listing of save.dat shows at a terminal.
std::string listedAtATerminal(const fs::path& folder) {
  ProgramSession session(folder, ProgramSession::kTerminal);
  EXPECT_TRUE(session.waitForOutput("Option: "));
  session.type(listingAnswer() + "\r");
  EXPECT_TRUE(session.waitForOutput("Option: "));
  session.type("0\r");
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
  return session.output();
}

// Names that steer a terminal: shown at one, kept byte for byte elsewhere.
// C1 controls (CSI, in UTF-8 or as a lone byte) as C0 ones and DEL; letters
// beyond ASCII are sent as they are.
TEST_F(StandardConsoleTest, ListingShowsControlCharactersOnlyAtATerminal) {
  const struct {
    std::string stored;
    std::string shown;
  } kCases[] = {
      {"A\x1b[2J\x07\x7f\tB\nDogs", "A^[[2J^G^?\tB\r\nDescription: Dogs"},
      {"Caf\xc3\xa9 \xc2\x9b"
       "2J\n\xc4\x80 \x9b"
       "31m",
       "Caf\xc3\xa9 M-^[2J\r\nDescription: \xc4\x80 M-^[31m"},
  };
  for (const auto& [stored, shown] : kCases) {
    writeFile("save.dat", "1\nKENNEL\nyes\nno\n" + stored + "\n2\n");
    std::string piped = runProgram(folder(), listingAnswer() + "\n0\n").output;
    std::string storedAsListed = stored;
    storedAsListed.insert(stored.find('\n') + 1, "Description: ");
    EXPECT_NE(piped.find("Name: " + storedAsListed + "\n"), std::string::npos) << stored;
    std::string atTerminal = listedAtATerminal(folder());
    EXPECT_NE(atTerminal.find("Name: " + shown + "\r\n"), std::string::npos) << atTerminal;
    EXPECT_EQ(atTerminal.find_first_of("\x1b\x9b"), std::string::npos) << "no control is sent";
  }
}

}  // namespace

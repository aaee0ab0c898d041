// What reaches standard output, and what the user learns when it does not:
// the end of input in a dialog, answers with CR LF line ends, an output that
// fails or was closed, and stored text listed at a terminal.

#include "app/console_output.h"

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

const char kMenu[] =
    "Menu: \n1 - Create a Kennel\n2 - Create a Stable\n3 - Create an Acquarium\n"
    "4 - Create a Coop\n5 - Create a Web\n6 - List all created homes\n0 - Exit\nOption: ";

class ConsoleOutputTest : public testing::Test {
 protected:
  ConsoleOutputTest() { writeFile("save.dat", kOneKennel); }
  const fs::path& folder() const { return directory.path(); }
  ScratchWorkingDirectory directory;
};

TEST(VisibleControlsTest, ShowsControlCharactersInCaretNotation) {
  EXPECT_EQ(withVisibleControls("a\x1b[2Jb"), "a^[[2Jb");
  EXPECT_EQ(withVisibleControls(std::string("\x07\x7f\x01\x1f\r", 5)), "^G^?^A^_^M");
  EXPECT_EQ(withVisibleControls(std::string("\0", 1)), "^@");
  EXPECT_EQ(withVisibleControls("tab\tline\nend"), "tab\tline\nend");
  EXPECT_EQ(withVisibleControls("\xc3\xa9t\xc3\xa9 \xc4\x80 \xe2\x82\xac \xf0\x9f\x90\x94 \xff"),
            "\xc3\xa9t\xc3\xa9 \xc4\x80 \xe2\x82\xac \xf0\x9f\x90\x94 \xff");
}

// C1 controls, which some terminals obey as ESC and [: the code points
// U+0080 to U+009F, and the bytes 0x80 to 0x9f that are part of no UTF-8
// sequence; a byte of a sequence that is not whole or not valid is alone.
TEST(VisibleControlsTest, ShowsC1ControlsAsCatDashVDoes) {
  EXPECT_EQ(withVisibleControls("a\xc2\x9b"
                                "2J"),
            "aM-^[2J");
  EXPECT_EQ(withVisibleControls("\x9b\x80\x9f"), "M-^[M-^@M-^_");
  EXPECT_EQ(withVisibleControls("\xc2\x80\xc2\x9f\xc2\xa0"), "M-^@M-^_\xc2\xa0");
  EXPECT_EQ(withVisibleControls("\xe2\x9b"), "\xe2M-^[") << "a sequence cut short";
  EXPECT_EQ(withVisibleControls("\xe0\x80\x9b"), "\xe0M-^@M-^[") << "an overlong form";
  EXPECT_EQ(withVisibleControls("\xed\xa0\x80"), "\xed\xa0M-^@") << "a surrogate";
}

// The end of input at each prompt of each dialog: that prompt is the last
// byte written, the home is dropped, and the register is saved as at "0".
TEST_F(ConsoleOutputTest, EndOfInputInADialogDropsTheHomeAndSaves) {
  for (const DialogTexts& dialog : kDialogs) {
    for (size_t answered = 0; answered < dialog.prompts.size(); ++answered) {
      std::string input = std::string(dialog.option) + "\n";
      std::string expected = std::string(kMenu) + dialog.title + "\n";
      for (size_t prompt = 0; prompt <= answered; ++prompt) {
        expected += dialog.prompts[prompt];
        input += prompt < answered ? "1\n" : "";
      }
      ProgramRun run = runProgram(folder(), input);
      SCOPED_TRACE(std::string(dialog.title) + " at " + dialog.prompts[answered]);
      EXPECT_EQ(endOf(run.status), exitedWith(0));
      EXPECT_EQ(run.output, expected);
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(readFile("save.dat"), kOneKennel);
      EXPECT_EQ(filesIn(folder()), "save.dat");
    }
  }
}

// At a terminal the shell's prompt then starts on a line of its own.
TEST_F(ConsoleOutputTest, EndOfInputAtATerminalEndsThePromptsLine) {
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
            std::string(kCoopDialog.prompts[1]) + "\r\n");
  EXPECT_EQ(readFile("save.dat"), kOneKennel);
}

TEST_F(ConsoleOutputTest, AnswersWithCrLfLineEndsSaveAsWithLineFeeds) {
  std::string crlf;
  for (char c : std::string(kCoopSession)) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  ProgramRun run = runProgram(folder(), crlf);
  EXPECT_EQ(endOf(run.status), exitedWith(0));
  EXPECT_EQ(readFile("save.dat"), kKennelAndCoop);
}

// Runs kCoopSession with standard output replaced by `setUp` in the child.
ProgramRun runWithOutput(const fs::path& folder, const std::function<void()>& setUp,
                         const std::vector<std::string>& arguments = {}) {
  ProgramSession session(folder, ProgramSession::kPipes, arguments, setUp);
  session.type(kCoopSession);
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

TEST_F(ConsoleOutputTest, FullOutputIsSaidOnceAtExitAfterTheSave) {
  ProgramRun run = runWithOutput(folder(), outputToAFullDevice(folder()));
  EXPECT_EQ(endOf(run.status), exitedWith(1));
  EXPECT_EQ(run.errors, "habitats: cannot write to standard output: No space left on device\n");
  EXPECT_EQ(readFile("save.dat"), kKennelAndCoop);
}

TEST_F(ConsoleOutputTest, HelpAndVersionThatCannotBeWrittenAreSaid) {
  for (const char* option : {"--help", "--version"}) {
    ProgramRun run = runWithOutput(folder(), outputToAFullDevice(folder()), {option});
    EXPECT_EQ(endOf(run.status), exitedWith(1)) << option;
    EXPECT_EQ(run.errors, "habitats: cannot write to standard output: No space left on device\n")
        << option;
  }
}

TEST_F(ConsoleOutputTest, ClosedOutputIsSaidOnceAtExitAfterTheSave) {
  ProgramRun run = runWithOutput(folder(), [] { ::close(STDOUT_FILENO); });
  EXPECT_EQ(endOf(run.status), exitedWith(1));
  EXPECT_EQ(run.errors, "habitats: cannot write to standard output: Bad file descriptor\n");
  EXPECT_EQ(readFile("save.dat"), kKennelAndCoop);
}

// What a listing of save.dat shows at a terminal.
std::string listedAtATerminal(const fs::path& folder) {
  ProgramSession session(folder, ProgramSession::kTerminal);
  EXPECT_TRUE(session.waitForOutput("Option: "));
  session.type("6\r");
  EXPECT_TRUE(session.waitForOutput("Option: "));
  session.type("0\r");
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
  return session.output();
}

// Names that steer a terminal: shown at one, kept byte for byte elsewhere.
// C1 controls (CSI, in UTF-8 or as a lone byte) as C0 ones and DEL; letters
// beyond ASCII are sent as they are.
TEST_F(ConsoleOutputTest, ListingShowsControlCharactersOnlyAtATerminal) {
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
    std::string piped = runProgram(folder(), "6\n0\n").output;
    std::string storedAsListed = stored;
    storedAsListed.insert(stored.find('\n') + 1, "Description: ");
    EXPECT_NE(piped.find("Name: " + storedAsListed + "\n"), std::string::npos) << stored;
    std::string atTerminal = listedAtATerminal(folder());
    EXPECT_NE(atTerminal.find("Name: " + shown + "\r\n"), std::string::npos) << atTerminal;
    EXPECT_EQ(atTerminal.find_first_of("\x1b\x9b"), std::string::npos) << "no control is sent";
  }
}

}  // namespace

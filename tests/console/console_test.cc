#include "console/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "scripted_console.h"

namespace {

// The parse itself is tabled with the field text; here: what the readers do
// with the console.

TEST(ConsoleTest, WritesThePromptOnceAndNothingElse) {
  ScriptedConsole console("7\n");
  console.readInt("Option: ");
  EXPECT_EQ(console.output(), "Option: ");
}

TEST(ConsoleTest, EachReaderConsumesExactlyOneLine) {
  ScriptedConsole console("1 2\n2,5\n  Rex  \n\nlast");
  EXPECT_EQ(console.readInt("a: "), 1);
  EXPECT_EQ(console.readDouble("b: "), 2.0);
  EXPECT_EQ(console.readLine("c: "), "  Rex  ");
  EXPECT_EQ(console.readLine("d: "), "");
  EXPECT_EQ(console.readLine("e: "), "last");
  EXPECT_EQ(console.output(), "a: b: c: d: e: ");
  EXPECT_EQ(console.unread(), "");
}

// The read that meets the end of input has written its prompt; the reads
// after it write none, and every one gives an empty line. At a terminal the
// prompt's line is ended.
void expectEndOfInputCutsTheReadsShort(bool terminal, const std::string& output) {
  ScriptedConsole console("", {.output = terminal});
  EXPECT_FALSE(console.inputCutShort());
  EXPECT_EQ(console.readLine("Enter name: "), "");
  EXPECT_TRUE(console.inputCutShort());
  EXPECT_EQ(console.readInt("Enter capacity: "), 0);
  EXPECT_EQ(console.readDouble("Enter radius: "), 0.0);
  EXPECT_EQ(console.output(), output);
}

TEST(ConsoleTest, EndOfInputCutsTheReadsShortWithoutFurtherPrompts) {
  expectEndOfInputCutsTheReadsShort(false, "Enter name: ");
}

TEST(ConsoleTest, EndOfInputAtATerminalEndsThePromptsLine) {
  expectEndOfInputCutsTheReadsShort(true, "Enter name: \n");
}

TEST(ConsoleTest, LastLineWithoutLineEndIsAnAnswer) {
  ScriptedConsole console("Rex");
  EXPECT_EQ(console.readLine("a: "), "Rex");
  EXPECT_FALSE(console.inputCutShort());
  EXPECT_EQ(console.readLine("b: "), "");
  EXPECT_TRUE(console.inputCutShort());
  EXPECT_EQ(console.output(), "a: b: ");
}

TEST(ConsoleTest, LineKeepsEveryByteButItsLineEnd) {
  ScriptedConsole console("\t\xe9t\xe9 \r\n\rinside\r\r\nlf\n");
  EXPECT_EQ(console.readLine(""), "\t\xe9t\xe9 ");
  EXPECT_EQ(console.readLine(""), "\rinside\r");
  EXPECT_EQ(console.readLine(""), "lf");
}

// An interruption cuts the next read short, with no prompt, and every one
// after it; what was typed is left unread.
TEST(ConsoleTest, InterruptionCutsEveryReadShortWithoutAPrompt) {
  ScriptedConsole console("1\n2\n");
  EXPECT_EQ(console.readInt("a: "), 1);
  console.interrupt(SIGTERM);
  console.interrupt(SIGINT);
  EXPECT_EQ(console.interruption(), SIGTERM) << "the first signal counts";
  EXPECT_FALSE(console.inputCutShort()) << "no read has been cut short yet";
  EXPECT_EQ(console.readInt("b: "), 0);
  EXPECT_TRUE(console.inputCutShort());
  EXPECT_EQ(console.output(), "a: ");
  EXPECT_EQ(console.unread(), "2\n");
}

// Work that is due until it is done once; records the output written
// before it was done.
class RecordedWork : public BeforeWaiting {
 public:
  explicit RecordedWork(const ScriptedConsole& console) : console(console) {}
  bool due() const override { return done.empty(); }
  void doBeforeWaiting() override { done.push_back(console.output()); }
  std::vector<std::string> done;

 private:
  const ScriptedConsole& console;
};

// The work is done before the prompt, only when due, and not while a whole
// line waits already, as from a script.
TEST(ConsoleTest, WorkBeforeWaitingIsDoneBeforeThePromptOnlyWhenNoLineWaits) {
  ScriptedConsole console("1\n2\n");
  RecordedWork work(console);
  console.setBeforeWaiting(&work);
  console.readLine("a: ");
  console.readLine("b: ");
  EXPECT_TRUE(work.done.empty()) << "a line was waiting";
  console.readLine("c: ");
  EXPECT_EQ(work.done, std::vector<std::string>{"a: b: "});
  console.readLine("d: ");
  EXPECT_EQ(work.done.size(), 1U) << "nothing was due";
}

TEST(ConsoleTest, WritesLinesAndTextToTheOutputAndErrorsApart) {
  ScriptedConsole console("");
  console.writeLines({"Menu: ", "", "0 - Exit"});
  console.writeText("Option: ");
  console.writeError("habitats: a message");
  EXPECT_EQ(console.output(), "Menu: \n\n0 - Exit\nOption: ");
  EXPECT_EQ(console.errors(), "habitats: a message\n");
  EXPECT_EQ(console.outputFailure(), 0);
}

// An output whose every write fails, with the reason that the system gave.
class FailingOutput : public std::streambuf {
 protected:
  int_type overflow(int_type /*c*/) override {
    errno = ENOSPC;
    return traits_type::eof();
  }
};

TEST(ConsoleTest, FirstFailedWriteIsKeptWithItsReason) {
  std::istringstream in("1\n");
  FailingOutput failing;
  std::ostream out(&failing);
  std::ostringstream err;
  Console console(in, out, err, {.output = true, .error = true});
  EXPECT_TRUE(console.outputIsTerminal());
  EXPECT_TRUE(console.errorIsTerminal());
  console.writeLines({"Menu: "});
  errno = EBADF;
  EXPECT_EQ(console.readInt("Option: "), 1) << "the input goes on";
  EXPECT_EQ(console.outputFailure(), ENOSPC);
}

}  // namespace

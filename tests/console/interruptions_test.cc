#include "console/interruptions.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "program_session.h"
#include "session_texts.h"
#include "working_directory.h"

// The program is interrupted the ways a user meets: Ctrl-C typed at its
// terminal, the terminal closed under it, a shutdown's SIGTERM, a listing
// piped into a reader that goes away. Each time every completed home is
// saved, nothing else is left in the folder, and the program ends by the
// signal.

namespace {

const char kSaved[] = "habitats: interrupted; the register was saved to save.dat";
const char kCoop[] = "1\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n";

class InterruptionTest : public testing::Test {
 protected:
  const std::filesystem::path& folder() const { return directory.path(); }

  // Creates the coop of kCoop through its dialog, answering each prompt as
  // it appears; `enter` is what the Enter key sends.
  static void createCoop(ProgramSession& session, const std::string& enter) {
    for (const auto& [prompt, answer] :
         dialogSteps(kCoopDialog, {"Hen house", "Behind the barn", "12", "3", "4"})) {
      ASSERT_TRUE(session.waitForOutput(prompt)) << session.output();
      session.type(answer + enter);
    }
  }

  // What the terminal shows from the last prompt on.
  static std::string tail(const ProgramSession& session, const std::string& prompt) {
    return session.output().substr(session.output().rfind(prompt) + prompt.size());
  }

  ScratchWorkingDirectory directory;
};

TEST_F(InterruptionTest, CtrlCAtTheMenuSavesEveryHomeAndEndsBySigint) {
  ProgramSession session(folder(), ProgramSession::kTerminal);
  createCoop(session, "\r");
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.type("\x03");
  EXPECT_EQ(endOf(session.wait()), killedBy(SIGINT));
  EXPECT_EQ(readFile("save.dat"), kCoop);
  EXPECT_EQ(filesIn(folder()), "save.dat");
  // The message starts on a line of its own, and nothing follows it.
  EXPECT_EQ(tail(session, "Option: "), "^C\r\n" + std::string(kSaved) + "\r\n");
}

TEST_F(InterruptionTest, CtrlCInADialogDropsThatHomeAndKeepsTheOthers) {
  ProgramSession session(folder(), ProgramSession::kTerminal);
  createCoop(session, "\r");
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.type("1\r");
  ASSERT_TRUE(session.waitForOutput(kKennelDialog.prompts[0]));
  session.type("Rex\r");
  ASSERT_TRUE(session.waitForOutput(kKennelDialog.prompts[1]));
  session.type("\x03");
  EXPECT_EQ(endOf(session.wait()), killedBy(SIGINT));
  EXPECT_EQ(readFile("save.dat"), kCoop);
  EXPECT_EQ(filesIn(folder()), "save.dat");
  EXPECT_EQ(tail(session, kKennelDialog.prompts[1]), "^C\r\n" + std::string(kSaved) + "\r\n");
}

TEST_F(InterruptionTest, ClosedTerminalSavesAndEndsBySighup) {
  ProgramSession session(folder(), ProgramSession::kTerminal);
  createCoop(session, "\r");
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.closeInput();
  EXPECT_EQ(endOf(session.wait()), killedBy(SIGHUP));
  EXPECT_EQ(readFile("save.dat"), kCoop);
  EXPECT_EQ(filesIn(folder()), "save.dat");
}

TEST_F(InterruptionTest, SigtermWithInputAPipeSavesAndWritesNothingMore) {
  ProgramSession session(folder(), ProgramSession::kPipes);
  createCoop(session, "\n");
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.sendSignal(SIGTERM);
  EXPECT_EQ(endOf(session.wait()), killedBy(SIGTERM));
  EXPECT_EQ(readFile("save.dat"), kCoop);
  EXPECT_EQ(filesIn(folder()), "save.dat");
  EXPECT_EQ(tail(session, "Option: "), "");
  EXPECT_EQ(session.errors(), std::string(kSaved) + "\n");
}

// A register long enough that its listing fills the pipe many times over.
std::string manyCoops(int count) {
  std::string content = std::to_string(count) + "\n";
  for (int i = 0; i < count; ++i) {
    content += "COOP\n3\n4\nHen house " + std::to_string(i) + "\nBehind the barn\n12\n";
  }
  return content;
}

// As head ends a listing: no interruption by the user, so nothing is said.
TEST_F(InterruptionTest, ListingIntoAReaderThatHasGoneSavesAndEndsQuietlyBySigpipe) {
  std::string content = manyCoops(5000);
  writeFile("save.dat", content);
  ProgramSession session(folder(), ProgramSession::kPipes);
  session.type(listingAnswer() + "\n");
  ASSERT_TRUE(session.waitForOutput("Type: Coop"));
  session.closeOutput();
  EXPECT_EQ(endOf(session.wait()), killedBy(SIGPIPE));
  EXPECT_EQ(readFile("save.dat"), content);
  EXPECT_EQ(filesIn(folder()), "save.dat");
  EXPECT_EQ(session.errors(), "");
}

// However early or late the signal comes, during the load, at the menu or
// during the save, the program never waits for input and saves whole.
TEST_F(InterruptionTest, SignalAtAnyMomentEndsTheRunWithTheRegisterWhole) {
  std::string content = manyCoops(20000);
  for (int delayMs : {0, 2, 10, 40}) {
    writeFile("save.dat", content);
    ProgramSession session(folder(), ProgramSession::kPipes);
    ::usleep(static_cast<useconds_t>(delayMs) * 1000);
    session.sendSignal(SIGTERM);
    EXPECT_EQ(endOf(session.wait()), killedBy(SIGTERM)) << delayMs << " ms";
    EXPECT_EQ(readFile("save.dat"), content) << delayMs << " ms";
    EXPECT_EQ(filesIn(folder()), "save.dat") << delayMs << " ms";
  }
}

TEST_F(InterruptionTest, SignalsDuringTheSaveDoNotCutItShort) {
  std::string content = manyCoops(50000);
  writeFile("save.dat", content);
  ProgramSession session(folder(), ProgramSession::kPipes);
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.type("0\n");
  for (int i = 0; i < 200; ++i) {
    session.sendSignal(SIGTERM);
    ::usleep(500);
  }
  std::string end = endOf(session.wait());
  EXPECT_TRUE(end == killedBy(SIGTERM) || end == exitedWith(0)) << end;
  EXPECT_EQ(readFile("save.dat"), content);
  EXPECT_EQ(filesIn(folder()), "save.dat");
}

TEST_F(InterruptionTest, SignalIgnoredAtStartStaysIgnored) {
  ProgramSession session(folder(), ProgramSession::kPipes, {}, [] { ::signal(SIGINT, SIG_IGN); });
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.sendSignal(SIGINT);
  session.type("4\nHen house\nBehind the barn\n12\n3\n4\n0\n");
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
  EXPECT_EQ(readFile("save.dat"), kCoop);
}

TEST_F(InterruptionTest, SigquitKeepsItsDefaultAndSavesNothing) {
  writeFile("save.dat", "0\n");
  ProgramSession session(folder(), ProgramSession::kPipes, {}, [] {
    rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
  });
  createCoop(session, "\n");
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.sendSignal(SIGQUIT);
  EXPECT_EQ(endOf(session.wait()), killedBy(SIGQUIT));
  EXPECT_EQ(readFile("save.dat"), "0\n");
}

TEST_F(InterruptionTest, InterruptedRunWhoseSaveFailsSaysWhyAndExitsWithOne) {
  // Lines after the last home need a backup, and a folder in its place
  // makes the backup, and so the save, fail.
  std::string content = std::string(kCoop) + "left over\n";
  writeFile("save.dat", content);
  std::filesystem::create_directory("save.dat.bak");
  ProgramSession session(folder(), ProgramSession::kPipes);
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.sendSignal(SIGTERM);
  EXPECT_EQ(endOf(session.wait()), exitedWith(1));
  EXPECT_EQ(readFile("save.dat"), content);
  EXPECT_NE(session.errors().find("habitats: cannot save save.dat: keeping its old content as "
                                  "save.dat.bak failed: not a regular file\n"),
            std::string::npos)
      << session.errors();
  EXPECT_EQ(session.errors().find("interrupted"), std::string::npos);
}

}  // namespace

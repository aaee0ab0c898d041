// The journal through the real program: a run killed at a prompt loses no
// home whose dialog had ended, and the next run recovers each once.

#include <gtest/gtest.h>
#include <csignal>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "program_session.h"
#include "session_texts.h"
#include "storage/files/posix_file_system.h"
#include "storage/formats/checksum.h"
#include "storage/formats/journal_format.h"
#include "storage/run/journal_records.h"
#include "storage/run/older_journal.h"
#include "storage/run/save_file.h"
#include "working_directory.h"

namespace fs = std::filesystem;

namespace {

const char kOldHome[] = "KENNEL\nyes\nno\nRex\nDogs\n2\n";

// A home typed one answer at a time, each once its prompt has appeared.
struct TypedHome {
  std::vector<std::pair<std::string, std::string>> steps;
  std::string record;
};

TypedHome coop(int number) {
  std::string name = "Hen house " + std::to_string(number);
  return {dialogSteps(kCoopDialog, {name, "Behind the barn", "12", "3", std::to_string(number)}),
          "COOP\n3\n" + std::to_string(number) + "\n" + name + "\nBehind the barn\n12\n"};
}

class JournalTest : public testing::Test {
 protected:
  JournalTest() { writeFile("save.dat", std::string("1\n") + kOldHome); }
  const fs::path& folder() const { return directory.path(); }

  // Types `count` homes, then kills the program with SIGKILL at the menu;
  // returns the records of those homes.
  std::string typeHomesThenKill(int count) {
    ProgramSession session(folder(), ProgramSession::kPipes);
    std::string records;
    for (int number = 1; number <= count; ++number) {
      TypedHome home = coop(number);
      for (const auto& [prompt, answer] : home.steps) {
        EXPECT_TRUE(session.waitForOutput(prompt)) << prompt;
        session.type(answer + "\n");
      }
      records += home.record;
    }
    EXPECT_TRUE(session.waitForOutput("Option: "));
    session.sendSignal(SIGKILL);
    EXPECT_EQ(endOf(session.wait()), killedBy(SIGKILL));
    return records;
  }

  ScratchWorkingDirectory directory;
};

// The mark, in the journal, of a save that made save.dat hold `saved`.
std::string markOfSave(const std::string& saved) {
  return framedRecord(parseJournal(readFile("save.dat.journal")).nonce,
                      saveMark(contentIdOf(saved)));
}

std::string recovered(int count, const std::string& more = "") {
  return "habitats: recovered " + std::to_string(count) + (count == 1 ? " home" : " homes") +
         " from save.dat.journal, left by an earlier run" + more + "\n";
}

const char kChangedSince[] =
    "; save.dat had changed since, and they were added after its homes, which may already hold "
    "them";

TEST_F(JournalTest, KilledAtAPromptLosesNoCompletedHome) {
  for (int count : {1, 2, 3}) {
    writeFile("save.dat", std::string("1\n") + kOldHome);
    std::string records = typeHomesThenKill(count);
    EXPECT_TRUE(fs::exists("save.dat.journal"));
    ProgramRun next = runProgram(folder(), "0\n");
    EXPECT_EQ(endOf(next.status), exitedWith(0));
    EXPECT_EQ(next.errors, recovered(count));
    EXPECT_EQ(readFile("save.dat"), std::to_string(count + 1) + "\n" + kOldHome + records);
    EXPECT_EQ(filesIn(folder()), "save.dat") << "the journal is gone after a clean end";
  }
}

TEST_F(JournalTest, RecoveredHomesAreListedOnceAndTheRunGoesOn) {
  std::string records = typeHomesThenKill(2);
  ProgramRun next = runProgram(folder(), listingAnswer() + "\n5\nCorner\nDoor\n1\n0.75\n0.5\n0\n");
  EXPECT_EQ(endOf(next.status), exitedWith(0));
  EXPECT_EQ(next.errors, recovered(2));
  EXPECT_NE(next.output.find("Name: Hen house 2"), std::string::npos);
  EXPECT_EQ(next.output.find("Name: Hen house 2"), next.output.rfind("Name: Hen house 2"));
  EXPECT_EQ(readFile("save.dat"),
            "4\n" + std::string(kOldHome) + records + "WEB\n0.75\n0.5\nCorner\nDoor\n1\n");
  EXPECT_EQ(filesIn(folder()), "save.dat");
}

TEST_F(JournalTest, RunThatAddsNothingMakesNoJournal) {
  ProgramSession session(folder(), ProgramSession::kPipes);
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.type(listingAnswer() + "\n");
  ASSERT_TRUE(session.waitForOutput("Option: "));
  EXPECT_EQ(filesIn(folder()), ".save.dat.lock save.dat") << "no journal beside the lock file";
  session.type("0\n");
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
}

TEST_F(JournalTest, JournalOfAChangedSaveFileIsAppendedAllTheSameAndSaid) {
  std::string records = typeHomesThenKill(1);
  std::string edited = std::string("2\n") + kOldHome + "STABLE\n400\n250\nBarn\nPonies\n6\n";
  writeFile("save.dat", edited);
  ProgramRun next = runProgram(folder(), "0\n");
  EXPECT_EQ(next.errors, recovered(1, kChangedSince));
  EXPECT_EQ(readFile("save.dat"), "3" + edited.substr(1) + records);
}

// The run saved, then died before it could remove its journal: its mark
// names save.dat as it is, so its homes are not added again.
TEST_F(JournalTest, JournalWhoseSaveMarkIsSaveDatIsRemovedWithoutAddingItsHomes) {
  std::string records = typeHomesThenKill(2);
  std::string saved = "3\n" + std::string(kOldHome) + records;
  writeFile("save.dat", saved);
  writeFile("save.dat.journal", readFile("save.dat.journal") + markOfSave(saved));
  ProgramRun next = runProgram(folder(), "0\n");
  EXPECT_EQ(endOf(next.status), exitedWith(0));
  EXPECT_EQ(next.errors, "");
  EXPECT_EQ(readFile("save.dat"), saved);
  EXPECT_EQ(filesIn(folder()), "save.dat");
}

// The homes after the mark came after that save, and are added.
TEST_F(JournalTest, HomesAfterTheLastSaveMarkAreRecovered) {
  typeHomesThenKill(1);
  std::string journal = readFile("save.dat.journal");
  std::string saved = "2\n" + std::string(kOldHome) + coop(1).record;
  writeFile("save.dat", saved);
  std::string nonce = parseJournal(journal).nonce;
  writeFile("save.dat.journal", journal + markOfSave(saved) + framedRecord(nonce, coop(2).record));
  ProgramRun next = runProgram(folder(), "0\n");
  EXPECT_EQ(next.errors, recovered(1));
  EXPECT_EQ(readFile("save.dat"), "3" + saved.substr(1) + coop(2).record);
}

// Recovery never compares text: homes that save.dat seems to hold are added
// all the same, since no save of the journal's made it save.dat.
TEST_F(JournalTest, HomesThatSaveDatSeemsToHoldAreAddedWithoutAMark) {
  std::string records = typeHomesThenKill(1);
  std::string edited = "2\n" + std::string(kOldHome) + records;
  writeFile("save.dat", edited);
  ProgramRun next = runProgram(folder(), "0\n");
  EXPECT_EQ(next.errors, recovered(1, kChangedSince));
  EXPECT_EQ(readFile("save.dat"), "3" + edited.substr(1) + records);
}

TEST_F(JournalTest, CutLastRecordIsLeftOutAndSaid) {
  std::string records = typeHomesThenKill(2);
  std::string journal = readFile("save.dat.journal");
  std::string cut = journal.substr(0, journal.size() - 5);
  writeFile("save.dat.journal", cut);
  ProgramRun next = runProgram(folder(), "0\n");
  EXPECT_EQ(next.errors, recovered(1,
                                   "; 1 record cut short or damaged was left out, and the "
                                   "journal's bytes are kept in save.dat.journal.damaged"));
  EXPECT_EQ(readFile("save.dat"), "2\n" + std::string(kOldHome) + coop(1).record);
  EXPECT_EQ(readFile("save.dat.journal.damaged"), cut);
  EXPECT_EQ(filesIn(folder()), "save.dat save.dat.journal.damaged");
}

TEST_F(JournalTest, ForeignFileAtTheJournalsNameIsRefusedAndNothingTouched) {
  writeFile("save.dat.journal", "my notes\n");
  ProgramRun run = runProgram(folder(), "4\nHen house\nBehind the barn\n12\n3\n4\n0\n");
  EXPECT_EQ(endOf(run.status), exitedWith(1));
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "habitats: cannot read save.dat.journal: not a journal of habitats\n");
  EXPECT_EQ(readFile("save.dat"), std::string("1\n") + kOldHome);
  EXPECT_EQ(readFile("save.dat.journal"), "my notes\n");
  EXPECT_EQ(filesIn(folder()), "save.dat save.dat.journal");
}

// The journal is beside the file that save.dat finally names.
TEST_F(JournalTest, JournalIsBesideTheFileThatALinkNames) {
  fs::create_directory("real");
  fs::rename("save.dat", "real/register");
  fs::create_symlink("real/register", "save.dat");
  ProgramSession session(folder(), ProgramSession::kPipes);
  for (const auto& [prompt, answer] : coop(1).steps) {
    ASSERT_TRUE(session.waitForOutput(prompt));
    session.type(answer + "\n");
  }
  ASSERT_TRUE(session.waitForOutput("Option: "));
  EXPECT_TRUE(fs::exists("real/register.journal"));
  session.type("0\n");
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
  EXPECT_FALSE(fs::exists("real/register.journal"));
}

// A partial line waiting in the pipe is no answer yet: the home before it
// is journaled, and comes back after a kill.
TEST_F(JournalTest, HomeBeforeAPartialLineComesBackAfterAKill) {
  ProgramSession session(folder(), ProgramSession::kPipes);
  std::string input;
  for (const auto& [prompt, answer] : coop(1).steps) {
    input += answer + "\n";
  }
  session.type(input + listingAnswer());
  ASSERT_TRUE(session.waitForOutput("Option: "));
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.sendSignal(SIGKILL);
  EXPECT_EQ(endOf(session.wait()), killedBy(SIGKILL));
  ProgramRun next = runProgram(folder(), "0\n");
  EXPECT_EQ(next.errors, recovered(1));
  EXPECT_EQ(readFile("save.dat"), "2\n" + std::string(kOldHome) + coop(1).record);
}

// Homes piped far ahead of the program: each is journaled as its dialog
// ends, so a kill loses none whose next menu had been shown.
TEST_F(JournalTest, ScriptKilledHalfWayLosesNoHomeBeforeTheLastMenuAndDoublesNone) {
  ProgramSession session(folder(), ProgramSession::kPipes);
  std::string input;
  for (int number = 1; number <= 300; ++number) {
    for (const auto& [prompt, answer] : coop(number).steps) {
      input += answer + "\n";
    }
  }
  session.type(input);
  for (int menu = 0; menu <= 100; ++menu) {
    ASSERT_TRUE(session.waitForOutput("Option: ")) << menu;
  }
  session.sendSignal(SIGKILL);
  EXPECT_EQ(endOf(session.wait()), killedBy(SIGKILL));
  ProgramRun next = runProgram(folder(), "0\n");
  EXPECT_EQ(endOf(next.status), exitedWith(0));
  int count = std::stoi(readFile("save.dat")) - 1;
  EXPECT_GE(count, 100);
  std::string records;
  for (int number = 1; number <= count; ++number) {
    records += coop(number).record;
  }
  EXPECT_EQ(readFile("save.dat"), std::to_string(count + 1) + "\n" + kOldHome + records);
  EXPECT_EQ(next.errors, recovered(count));
}

TEST_F(JournalTest, JournalOfAHeaderAloneIsRemovedWithoutAWord) {
  typeHomesThenKill(1);
  std::string journal = readFile("save.dat.journal");
  writeFile("save.dat.journal", journal.substr(0, journal.find("record ")));
  ProgramRun next = runProgram(folder(), "0\n");
  EXPECT_EQ(endOf(next.status), exitedWith(0));
  EXPECT_EQ(next.errors, "");
  EXPECT_EQ(filesIn(folder()), "save.dat");
}

// What a power cut leaves of a journal being made, where a file's length
// reaches the disk before its bytes: empty, zeros, or a header's start then
// zeros. Each holds nothing, and, being as this program makes a journal (its
// user's, private), it is removed without a word.
TEST_F(JournalTest, JournalThatHoldsNothingIsRemovedWithoutAWord) {
  std::string start = journalStart("0123456789abcdef", "extends 0 0");
  for (const std::string& left :
       {std::string(), std::string(63, '\0'), start.substr(0, 10) + std::string(53, '\0')}) {
    writeFile("save.dat.journal", left);
    fs::permissions("save.dat.journal", fs::perms::owner_read | fs::perms::owner_write);
    ProgramRun next = runProgram(folder(), "0\n");
    EXPECT_EQ(endOf(next.status), exitedWith(0)) << left.size();
    EXPECT_EQ(next.errors, "") << left.size();
    EXPECT_EQ(filesIn(folder()), "save.dat") << left.size();
  }
}

// One damaged record in the middle: the records on either side come back,
// and the journal's bytes are kept, never over an earlier copy.
TEST_F(JournalTest, DamagedMiddleRecordIsLeftOutAndTheOthersRecovered) {
  typeHomesThenKill(3);
  std::string journal = readFile("save.dat.journal");
  journal[journal.find("Hen house 2")] = 'h';
  writeFile("save.dat.journal", journal);
  writeFile("save.dat.journal.damaged", "an earlier copy");
  ProgramRun next = runProgram(folder(), "0\n");
  EXPECT_EQ(next.errors, recovered(2,
                                   "; 1 record cut short or damaged was left out, and the "
                                   "journal's bytes are kept in save.dat.journal.damaged.1"));
  EXPECT_EQ(readFile("save.dat"), "3\n" + std::string(kOldHome) + coop(1).record + coop(3).record);
  EXPECT_EQ(readFile("save.dat.journal.damaged.1"), journal);
  EXPECT_EQ(readFile("save.dat.journal.damaged"), "an earlier copy");
}

// A journal that the previous version left at the upgrade names save.dat
// by device, inode, size and time: read by those rules, its homes after
// the mark that names save.dat come back once, and the journal is gone.
TEST_F(JournalTest, JournalOfThePreviousVersionIsRecoveredByItsOwnRules) {
  PosixFileSystem files;
  std::string older = "habitats journal 1\n" + olderHeaderLine(currentSaveFile(files)) + "\n" +
                      framedRecord("", coop(1).record);
  std::string saved = "2\n" + std::string(kOldHome) + coop(1).record;
  writeFile("save.dat", saved);
  older +=
      framedRecord("", olderSaveMark(currentSaveFile(files))) + framedRecord("", coop(2).record);
  writeFile("save.dat.journal", older);
  ProgramRun next = runProgram(folder(), "0\n");
  EXPECT_EQ(endOf(next.status), exitedWith(0));
  EXPECT_EQ(next.errors, recovered(1));
  EXPECT_EQ(readFile("save.dat"), "3" + saved.substr(1) + coop(2).record);
  EXPECT_EQ(filesIn(folder()), "save.dat");
}

}  // namespace

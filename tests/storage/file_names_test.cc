/*
 * Pins down the names a save makes beside its file, as text going out and as text read back. The
 * first tests compare built names with literals; the next ones feed names, good and malformed, to
 * the functions that recognise them. The last test joins the two: it builds a list of names, adds
 * temporary ones, and matches each against the patterns read from .gitignore, so a changed name
 * format also needs a matching pattern there.
 */
#include "storage/run/file_names.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kJournal = journalNameFor(kSaveFileName);

TEST(FileNamesTest, NamesBesideSaveDat) {
  EXPECT_EQ(numberedBackupName(12), "save.dat.bak.12");
  EXPECT_EQ(kJournal, "save.dat.journal");
  // Number 0 gives the bare suffix; another number is appended after a dot, as 3 is on the next
  // line.
  EXPECT_EQ(damagedCopyName(kJournal, 0), "save.dat.journal.damaged");
  EXPECT_EQ(damagedCopyName(kJournal, 3), "save.dat.journal.damaged.3");
  EXPECT_EQ(lockFileNameFor(kSaveFileName), "./.save.dat.lock");
  // The number is written as sixteen lower-case hex digits, zeros in front included, so 1 ends in
  // 0000000000000001.
  EXPECT_EQ(temporaryNameFor(kSaveFileName, 0x0123456789abcdef),
            "./.save.dat.tmp-0123456789abcdef");
}

TEST(FileNamesTest, NamesBesideAFileInAnotherFolder) {
  EXPECT_EQ(journalNameFor("real/data"), "real/data.journal");
  EXPECT_EQ(lockFileNameFor("real/data"), "real/.data.lock");
  EXPECT_EQ(temporaryNameFor("real/data", 1), "real/.data.tmp-0000000000000001");
}

TEST(FileNamesTest, BackupNumberIsReadBackFromItsNameAlone) {
  EXPECT_EQ(numberOfBackup("save.dat.bak.7"), 7U);
  // Nine digits are the most accepted here; the ten of 1234567890 below give nothing.
  EXPECT_EQ(numberOfBackup("save.dat.bak.123456789"), 123456789U);
  for (const char* name : {"save.dat.bak", "save.dat.bak.", "save.dat.bak.1x", "save.dat.bak.-1",
                           "save.dat.bak.1234567890", "other.bak.1"}) {
    EXPECT_EQ(numberOfBackup(name), std::nullopt) << name;
  }
}

// The random names, and the PID-ATTEMPT ones of earlier versions, which a
// killed run of theirs may have left.
TEST(FileNamesTest, TemporaryNamesAreTold) {
  EXPECT_TRUE(isTemporaryNameFor(".data.tmp-00ff00ff00ff00ff", "data"));
  // All bits set gives sixteen f digits. The first argument is a bare file name, while the second
  // may carry its folder.
  EXPECT_TRUE(isTemporaryNameFor(temporaryNameFor("real/data", ~uint64_t{0}).filename().string(),
                                 "real/data"));
  EXPECT_TRUE(isTemporaryNameFor(".data.tmp-12-0", "data"));
  EXPECT_TRUE(isTemporaryNameFor(".data.tmp-1-99", "real/data"));
  for (const char* name :
       {".data.tmp-", ".data.tmp-1-", ".data.tmp--1", ".data.tmp-1-x", ".data.tmp-1",
        "data.tmp-1-0", ".other.tmp-1-0", ".data.bak.tmp-1-0", ".data.tmp-00ff00ff00ff00f",
        ".data.tmp-00ff00ff00ff00ff0", ".data.tmp-00FF00FF00FF00FF", ".data.tmp-00ff00ff00ff00fg",
        "data.tmp-00ff00ff00ff00ff"}) {
    EXPECT_FALSE(isTemporaryNameFor(name, "data")) << name;
  }
}

// The patterns of the repository's .gitignore that name files.
std::vector<std::string> ignoredPatterns() {
  // A file that cannot be opened yields no lines, hence an empty list, which the caller has to
  // check for.
  std::ifstream gitignore(fs::path(HABITATS_SOURCE_DIR) / ".gitignore");
  std::vector<std::string> patterns;
  std::string line;
  while (std::getline(gitignore, line)) {
    if (!line.empty() && line[0] != '#' && !line.ends_with('/')) {
      patterns.push_back(line);
    }
  }
  return patterns;
}

bool isIgnored(const std::string& name, const std::vector<std::string>& patterns) {
  return std::ranges::any_of(patterns, [&name](const std::string& pattern) {
    // With no flags, a * in a pattern also matches a leading dot.
    return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
  });
}

// Whatever a run in the repository's folder leaves there, git is not to
// offer to commit.
TEST(FileNamesTest, GitignoreListsEveryNameThatTheProgramMakes) {
  std::vector<fs::path> made = {kSaveFileName,
                                kBackupFileName,
                                numberedBackupName(1),
                                numberedBackupName(123),
                                kJournal,
                                damagedCopyName(kJournal, 0),
                                damagedCopyName(kJournal, 2),
                                lockFileNameFor(kSaveFileName)};
  // Each of them but the numbered backups, which a rename makes, is first
  // made whole under a temporary name.
  for (size_t index = 0, named = made.size(); index < named; ++index) {
    // The loop's bound was taken before the list grew, so no temporary name gets a temporary name
    // of its own.
    if (!numberOfBackup(made[index].filename().string())) {
      made.push_back(temporaryNameFor(made[index], 0xfedcba9876543210));
    }
  }
  std::vector<std::string> patterns = ignoredPatterns();
  ASSERT_FALSE(patterns.empty());
  for (const fs::path& name : made) {
    // Only the last component is matched: the "./" before the lock file's name would defeat a
    // pattern that starts with the name itself.
    EXPECT_TRUE(isIgnored(name.filename().string(), patterns)) << name;
  }
}

}  // namespace

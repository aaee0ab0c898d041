// The words of every event that the storage tells of: each kind, and each
// of its variants, as the exact line on standard error.

#include "app/storage_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/load_warnings.h"

namespace {

using Event = StorageEvent;

// Checks the wording of user-facing storage messages by passing hand-built values to
// storageMessage and failureWithStep and comparing the results with full expected strings. Small
// builders make the FileError values: a bare reason with its system text, the same reason wrapped
// by during() with the step and file it struck, or a finding with its data. Each test walks a
// local table of such values and their words. The first test covers whole lines for events, the
// other two the failure text that can also stand inside such a line. The tests share only these
// builders and keep no state between them, so they can run in any order.
FileError denied() { return {FileError::kPermission, "Permission denied"}; }
// The system's words are given as a literal, not asked of the system for an error number, so the
// expected lines hold whatever the platform or locale would say.
FileError noSpace() { return {FileError::kNoSpace, "No space left on device"}; }

// A failed rename is the one step in these tables whose words name two files. Both the event table
// and the step table use this value, so the same failure is seen inside a whole line and alone.
FileError renameDenied() {
  // The file being renamed comes first and the name it should take second. Swapping them would
  // still compile, but the words would read "cannot rename 'save.dat' to '.save.dat.tmp-7-0'".
  return during(denied(), FileError::kRename, "./.save.dat.tmp-7-0", "save.dat");
}

// A failure that struck while the old content was being set aside, not while the new content was
// being saved. The event table puts it in a refused restore, and the step test checks its words
// alone.
FileError backupDenied() {
  // Creating a file involves one name, so no second one is passed, unlike the rename above.
  FileError backup = during(denied(), FileError::kCreate, "./.save.dat.bak.tmp-7-0");
  // This flag accounts for the lead "keeping its old content as save.dat.bak failed: " before the
  // step's own words. Without it the text would begin at "cannot create" and would not tell that
  // the backup was what failed. It is set on the value that during() returned, so it does not rest
  // on during() carrying it over from its argument.
  backup.keepingBackup = true;
  return backup;
}

// Rows use designated initialisers, so a member that a row does not name keeps its default, and a
// row sets just what its variant needs. C++ wants the named members in the order of their
// declaration; a row that puts .file before .error does not compile. Rows that differ in one
// member show what it changes: kRecoveredSaveFailed with .kept set adds that the homes stay in the
// journal, and without it the line ends after the reason.
TEST(StorageMessagesTest, EachEventIsItsLine) {
  // Kept an aggregate so that each row can be written as nested braces. Giving it a constructor
  // would break the designated initialisers of the rows.
  struct Case {
    // The kind alone does not settle the line. For kLockFailed, an error of kInUse turns "cannot
    // lock" into "cannot use". For kOtherUsersJournal, a row with an error says "cannot read" and
    // gives the reason, and one without .ownerName calls the owner "user 1001" where the other
    // says "bob".
    Event event;
    // A std::string and not a pointer to a literal, because the row with the long tag joins its
    // line at run time from repeated letters.
    std::string line;
  };
  // In stoppedAt the numbers are the line, the homes loaded and the homes counted: 8, 1, 3 gives 3
  // - 1 = 2, hence "2 of the 3 homes ... were not loaded". The verb follows the first number and
  // the noun the second, as in "1 of the 1 home ... was". The long tag has 7 bytes, its escape
  // byte counted as one, and 61 letters, 68 in all; the cut at 60 leaves 60 - 7 = 53 letters,
  // though the escape prints as four characters.
  const Case kCases[] = {
      {{.kind = Event::kLockFailed, .error = denied()},
       "habitats: cannot lock save.dat: Permission denied"},
      {{.kind = Event::kLockFailed, .error = {FileError::kInUse, "process 7 holds the lock"}},
       "habitats: cannot use save.dat: process 7 holds the lock"},
      {{.kind = Event::kSaveFileUnusable, .error = {FileError::kPermission, "another's"}},
       "habitats: cannot use save.dat: another's"},
      {{.kind = Event::kSaveFileUnreadable, .error = {FileError::kUnreadable, "Is a directory"}},
       "habitats: cannot read save.dat: Is a directory"},
      {{.kind = Event::kLoadWarning, .warning = rewritten(3, "Yes", "no", 0)},
       "habitats: warning: save.dat:3: \"Yes\" will be saved as \"no\"; the file will be kept as "
       "save.dat.bak when the register is saved"},
      {{.kind = Event::kLoadWarning, .warning = rewritten(3, "Yes", "no", 1)},
       "habitats: warning: save.dat:3: \"Yes\" will be saved as \"no\", and 1 more line will be "
       "saved differently; the file will be kept as save.dat.bak when the register is saved"},
      {{.kind = Event::kLoadWarning, .warning = rewritten(1, "01", "1", 2)},
       "habitats: warning: save.dat:1: \"01\" will be saved as \"1\", and 2 more lines will be "
       "saved differently; the file will be kept as save.dat.bak when the register is saved"},
      {{.kind = Event::kLoadWarning,
        .warning = {.kind = LoadWarning::kByteOrderMark, .line = 1, .read = "3"}},
       "habitats: warning: save.dat:1: the byte-order mark before \"3\" will not be saved; the "
       "file will be kept as save.dat.bak when the register is saved"},
      {{.kind = Event::kLoadWarning,
        .warning =
            {.kind = LoadWarning::kByteOrderMark, .line = 1, .read = "3", .moreRewritten = 1}},
       "habitats: warning: save.dat:1: the byte-order mark before \"3\" will not be saved, and 1 "
       "more line will be saved differently; the file will be kept as save.dat.bak when the "
       "register is saved"},
      {{.kind = Event::kLoadWarning,
        .warning = stoppedAt(LoadWarning::kUnknownKind, 8, 1, 3, "kennel")},
       "habitats: warning: save.dat:8: unknown kind of home \"kennel\"; 2 of the 3 homes that the "
       "first line counts were not loaded; the file will be kept as save.dat.bak when the "
       "register is saved"},
      // The tag as the file holds it, its controls escaped and cut after 60 bytes.
      {{.kind = Event::kLoadWarning,
        .warning =
            stoppedAt(LoadWarning::kUnknownKind, 2, 0, 1, "WEB\x1b[2J" + std::string(61, 'x'))},
       "habitats: warning: save.dat:2: unknown kind of home \"WEB\\x1b[2J" + std::string(53, 'x') +
           "\"... (cut; the line has 68 bytes); 1 of the 1 home that the first line counts was not "
           "loaded; the file will be kept as save.dat.bak when the register is saved"},
      {{.kind = Event::kLoadWarning, .warning = stoppedAt(LoadWarning::kEndsBeforeRecord, 8, 1, 3)},
       "habitats: warning: save.dat:8: the file ends here, after 1 home; 2 of the 3 homes that the "
       "first line counts were not loaded; the file will be kept as save.dat.bak when the "
       "register is saved"},
      {{.kind = Event::kLoadWarning,
        .warning = stoppedAt(LoadWarning::kEndsBeforeRecord, 14, 2, 3)},
       "habitats: warning: save.dat:14: the file ends here, after 2 homes; 1 of the 3 homes that "
       "the first line counts was not loaded; the file will be kept as save.dat.bak when the "
       "register is saved"},
      {{.kind = Event::kLoadWarning, .warning = stoppedAt(LoadWarning::kEndsInsideRecord, 2, 0, 1)},
       "habitats: warning: save.dat:2: the file ends inside this record; 1 of the 1 home that the "
       "first line counts was not loaded; the file will be kept as save.dat.bak when the register "
       "is saved"},
      {{.kind = Event::kLoadWarning,
        .warning = {.kind = LoadWarning::kNoCount, .line = 1, .read = "three"}},
       "habitats: warning: save.dat:1: \"three\" holds no number of homes; the lines after it "
       "were not loaded; the file will be kept as save.dat.bak when the register is saved"},
      {{.kind = Event::kLoadWarning, .warning = pastTheCount(14, 2)},
       "habitats: warning: save.dat:14: the first line counts 2 homes; the lines from here on "
       "were not loaded; the file will be kept as save.dat.bak when the register is saved"},
      {{.kind = Event::kLoadWarning, .warning = pastTheCount(2, 1)},
       "habitats: warning: save.dat:2: the first line counts 1 home; the lines from here on were "
       "not loaded; the file will be kept as save.dat.bak when the register is saved"},
      {{.kind = Event::kLoadWarning, .warning = {.kind = LoadWarning::kUtf16}},
       "habitats: warning: save.dat is UTF-16 text; habitats reads UTF-8; the file will be kept "
       "as save.dat.bak when the register is saved"},
      {{.kind = Event::kRegisterFromJournal, .file = "save.dat.journal"},
       "habitats: warning: save.dat:1: it matches no save of save.dat.journal, and its last save "
       "was rewriting it in place: a crash may have cut that short, so the register is read from "
       "the journal; the file will be kept as save.dat.bak when the register is saved"},
      {{.kind = Event::kTornSaveFileMended, .file = "save.dat.journal"},
       "habitats: warning: save.dat:1: it matches no save of save.dat.journal, and its last save "
       "was rewriting it in place: a crash cut that short, so the register is read from the "
       "journal; its bytes are only that save's, cut short, and the next save mends it"},
      {{.kind = Event::kRestoreRefused, .error = backupDenied(), .file = "save.dat.journal"},
       "habitats: cannot restore save.dat from save.dat.journal: its bytes are not only those of "
       "the save cut short there, and keeping its old content as save.dat.bak failed: cannot "
       "create '.save.dat.bak.tmp-7-0': Permission denied; once this user may make files in its "
       "folder, the next start restores it"},
      {{.kind = Event::kFolderNotDurable, .error = denied(), .file = "save.dat.journal"},
       "habitats: warning: cannot sync the folder of save.dat.journal (Permission denied); the "
       "journal and the save cannot be made durable in this folder, and a power cut may lose what "
       "they keep"},
      {{.kind = Event::kJournalUnreadable, .error = denied(), .file = "save.dat.journal"},
       "habitats: cannot read save.dat.journal: Permission denied"},
      {{.kind = Event::kJournalUnreadable, .file = "save.dat.journal"},
       "habitats: cannot read save.dat.journal: not a journal of habitats"},
      {{.kind = Event::kOtherUsersJournal,
        .file = "save.dat.journal",
        .owner = 1001,
        .ownerName = "bob"},
       "habitats: cannot use save.dat.journal: it is bob's file; bob's next run of habitats here, "
       "or its removal, frees it"},
      {{.kind = Event::kOtherUsersJournal,
        .error = {FileError::kUnreadable, "Permission denied"},
        .file = "save.dat.journal",
        .owner = 1001},
       "habitats: cannot read save.dat.journal: it is user 1001's file (Permission denied); user "
       "1001's next run of habitats here, or its removal, frees it"},
      {{.kind = Event::kJournalOff,
        .error = noSpace(),
        .file = "save.dat.journal",
        .step = Event::JournalStep::kMake},
       "habitats: warning: cannot make save.dat.journal (No space left on device); homes added "
       "from now on are kept only at exit"},
      {{.kind = Event::kJournalOff,
        .error = linkNotFollowed(),
        .file = "save.dat.journal",
        .step = Event::JournalStep::kUse},
       "habitats: warning: cannot use save.dat.journal (a link is not followed); homes added "
       "from now on are kept only at exit"},
      {{.kind = Event::kJournalOff,
        .error = noSpace(),
        .file = "save.dat.journal",
        .step = Event::JournalStep::kWrite},
       "habitats: warning: cannot write save.dat.journal (No space left on device); homes added "
       "from now on are kept only at exit"},
      {{.kind = Event::kJournalOff,
        .error = {FileError::kFailed, "Input/output error"},
        .file = "save.dat.journal",
        .step = Event::JournalStep::kSync},
       "habitats: warning: cannot sync save.dat.journal (Input/output error); homes added from "
       "now on are kept only at exit"},
      {{.kind = Event::kRecovered, .file = "save.dat.journal", .homes = 1},
       "habitats: recovered 1 home from save.dat.journal, left by an earlier run"},
      {{.kind = Event::kRecovered,
        .file = "save.dat.journal",
        .homes = 2,
        .leftOut = 1,
        .changed = true,
        .copy = "save.dat.journal.damaged"},
       "habitats: recovered 2 homes from save.dat.journal, left by an earlier run; save.dat had "
       "changed since, and they were added after its homes, which may already hold them; 1 record "
       "cut short or damaged was left out, and the journal's bytes are kept in "
       "save.dat.journal.damaged"},
      {{.kind = Event::kRecovered,
        .error = noSpace(),
        .file = "save.dat.journal",
        .homes = 0,
        .leftOut = 2},
       "habitats: recovered 0 homes from save.dat.journal, left by an earlier run; 2 records cut "
       "short or damaged were left out, and the journal's bytes could not be copied aside (No "
       "space left on device)"},
      {{.kind = Event::kSaveBoundToFail, .error = denied(), .file = "save.dat.journal"},
       "habitats: warning: save.dat cannot be saved at exit (Permission denied); the homes added "
       "in this run will be lost"},
      {{.kind = Event::kSaveBoundToFail,
        .error = during(denied(), FileError::kCreate, "./.save.dat.tmp-7-0"),
        .file = "save.dat.journal",
        .kept = true},
       "habitats: warning: save.dat cannot be saved at exit (cannot create '.save.dat.tmp-7-0': "
       "Permission denied); the homes added in this run will be kept in save.dat.journal for the "
       "next start"},
      {{.kind = Event::kInPlaceUnprotected, .file = "save.dat.journal"},
       "habitats: warning: save.dat is rewritten in place in this folder, and save.dat.journal "
       "cannot be made to keep its new content meanwhile: a kill or crash during the save at exit "
       "can damage save.dat"},
      {{.kind = Event::kOtherNames, .otherNames = 1},
       "habitats: warning: save.dat has 1 other name (hard links); the save replaces this name "
       "only, and the other names keep the old register"},
      {{.kind = Event::kOtherNames, .otherNames = 2, .inPlace = true},
       "habitats: warning: save.dat has 2 other names (hard links); the save rewrites the file in "
       "place, so every name gets the new register"},
      {{.kind = Event::kSaveFailed, .error = denied(), .file = "save.dat.journal"},
       "habitats: cannot save save.dat: Permission denied"},
      {{.kind = Event::kSaveFailed,
        .error = otherFileAtName(false),
        .file = "save.dat.journal",
        .homes = 1,
        .kept = true,
        .fileRead = true},
       "habitats: cannot save save.dat: it was replaced by another file during the run, and that "
       "file is left as it is; the homes added in this run are kept in save.dat.journal for the "
       "next start"},
      {{.kind = Event::kSaveFailed, .error = otherFileAtName(true)},
       "habitats: cannot save save.dat: a file was made at its name during the run, which "
       "started without one, and that file is left as it is"},
      {{.kind = Event::kSaveFailed,
        .error = renameDenied(),
        .file = "save.dat.journal",
        .homes = 2,
        .kept = true},
       "habitats: cannot save save.dat: cannot rename '.save.dat.tmp-7-0' to 'save.dat': "
       "Permission denied; the homes added in this run are kept in save.dat.journal for the next "
       "start"},
      {{.kind = Event::kSaveFailed, .error = denied(), .homes = 1, .inNoFile = 1},
       "habitats: cannot save save.dat: Permission denied; 1 home added in this run is in no "
       "file"},
      {{.kind = Event::kSaveFailed, .error = denied(), .homes = 3, .inNoFile = 3},
       "habitats: cannot save save.dat: Permission denied; 3 homes added in this run are in no "
       "file"},
      {{.kind = Event::kSaveFailed, .error = denied(), .homes = 3, .inNoFile = 1, .kept = true},
       "habitats: cannot save save.dat: Permission denied; 1 of the 3 homes added in this run is "
       "in no file"},
      {{.kind = Event::kRecoveredSaveFailed,
        .error = denied(),
        .file = "save.dat.journal",
        .kept = true},
       "habitats: cannot save save.dat: Permission denied; the homes recovered stay kept in "
       "save.dat.journal for the next start"},
      {{.kind = Event::kRecoveredSaveFailed, .error = denied(), .file = "save.dat.journal"},
       "habitats: cannot save save.dat: Permission denied"},
      {{.kind = Event::kKeptForNextStart, .file = "save.dat.journal"},
       "habitats: the homes added in this run are kept in save.dat.journal for the next start"},
  };
  // The loop sees only the rows written above and does not walk the event kinds, so a new kind or
  // variant goes unchecked until it is given a row.
  for (const Case& c : kCases) {
    // The whole line is compared, so a change to a shared ending, such as the one about
    // save.dat.bak, fails every row that carries it. A mismatch does not stop the loop, and one
    // run shows all the lines that differ. Many rows share a kind, so the printed kind narrows the
    // search and the expected line settles which row it is.
    EXPECT_EQ(storageMessage(c.event), c.line) << "kind " << c.event.kind;
  }
}

// Each step that a failure may name, with its file quoted by the one rule
// for names in messages.
TEST(StorageMessagesTest, FailureNamesItsStepAndFile) {
  // Unlike the event table, this one holds bare failures: the expected words have no "habitats: "
  // lead and no consequence after the reason.
  struct Case {
    FileError failure;
    // A plain pointer is enough here, since each expected text is one literal and lives as long as
    // the program.
    const char* words;
  };
  // The path is given with its "./" while the expected words show '.save.dat.tmp-7-0' without it,
  // so these rows also check that the prefix is dropped.
  const std::string temporary = "./.save.dat.tmp-7-0";
  // The first row names no step and so gives the system's text alone. The row for kMarkSave
  // expects its file without quotes, unlike the other steps. In the last row the line feed in the
  // name becomes ^J (10 + 64 = 74, the code of J), which keeps the message on one line. Controls
  // in text read from the save file are shown in another form, as \x1b in the event table, so the
  // two forms must not be merged.
  const Case kCases[] = {
      {denied(), "Permission denied"},
      {during(denied(), FileError::kCreate, temporary),
       "cannot create '.save.dat.tmp-7-0': Permission denied"},
      {during(denied(), FileError::kSetOwner, temporary),
       "cannot set the owner of '.save.dat.tmp-7-0': Permission denied"},
      {during(denied(), FileError::kSetGroup, temporary),
       "cannot set the group of '.save.dat.tmp-7-0': Permission denied"},
      {during(denied(), FileError::kSetPermissions, temporary),
       "cannot set the permissions of '.save.dat.tmp-7-0': Permission denied"},
      {during(noSpace(), FileError::kWrite, temporary),
       "cannot write '.save.dat.tmp-7-0': No space left on device"},
      {during(noSpace(), FileError::kSync, temporary),
       "cannot sync '.save.dat.tmp-7-0': No space left on device"},
      {during(noSpace(), FileError::kReserveSpace, "save.dat"),
       "cannot reserve space for 'save.dat': No space left on device"},
      {during(noSpace(), FileError::kTruncate, "save.dat"),
       "cannot truncate 'save.dat': No space left on device"},
      {renameDenied(), "cannot rename '.save.dat.tmp-7-0' to 'save.dat': Permission denied"},
      {during(denied(), FileError::kSyncFolder, "save.dat"),
       "cannot sync the folder of 'save.dat': Permission denied"},
      {during(noSpace(), FileError::kMarkSave, "save.dat.journal"),
       "cannot mark the save in save.dat.journal: No space left on device"},
      {during(denied(), FileError::kCreate, "new\nline"),
       "cannot create 'new^Jline': Permission denied"},
  };
  // No extra text is streamed on a mismatch, because the step and file in the expected words
  // already tell the rows apart.
  for (const Case& c : kCases) {
    EXPECT_EQ(failureWithStep(c.failure), c.words);
  }
  // The lead about the old content comes before the step, and the step's words follow unchanged.
  // The kRestoreRefused row above expects this same text after "and", so a change of wording here
  // must be made there too.
  EXPECT_EQ(
      failureWithStep(backupDenied()),
      "keeping its old content as save.dat.bak failed: cannot create '.save.dat.bak.tmp-7-0': "
      "Permission denied");
}

// A lock that another process holds, found with `finding` and its holder.
FileError held(FileError::Finding finding, const std::string& lockedFile, long holderId,
               const std::string& command, FileError::HolderUnknown unknown) {
  // Every held lock has the kind kInUse, so the words must follow the finding. With
  // ".save.dat.lock" as the locked file they say "the lock on .save.dat.lock"; an empty name means
  // that the folder itself is locked and gives "the lock on its folder".
  FileError failure = foundThat(FileError::kInUse, finding, lockedFile);
  // Shown as "(pid 31)" after "another run of habitats", or as "process 77" for another program.
  // The rows with an unknown holder pass 0, and their words show no number.
  failure.holderId = holderId;
  // A command is put in brackets after the process, as in "process 77 (flock)". An empty one must
  // leave the brackets out as well: "process 77 holds the lock".
  failure.holderCommand = command;
  // Chooses the bracketed reason at the end of the kHeldByUnknown words, such as "(/proc/locks
  // cannot be read)". Rows whose holder is found pass kHolderKnown, and their words give no such
  // reason.
  failure.holderUnknown = unknown;
  return failure;
}

// A failure to take the lock file `name`, which its folder did not make
// where `notMade`.
FileError lockFileRefused(FileError failure, const std::string& name, bool notMade) {
  // The name goes before the failure's own words, as in ".save.dat.lock: Permission denied". The
  // failure came in by value, so this changes a copy and the caller's own stays as it was.
  failure.lockFile = name;
  // When true, the words become "its folder refused to make .save.dat.lock: Permission denied",
  // which points the reader to the folder's permissions and not to those of the lock file.
  failure.lockFileNotMade = notMade;
  return failure;
}

// Each finding of storage, with its data, in the words of the messages.
TEST(StorageMessagesTest, EachFindingIsItsWords) {
  // Declared again inside this test, as in the others, so each table can change its columns
  // without touching the rest.
  struct Case {
    // Rows made by foundThat or held pass no system text, so their words have to come from the
    // finding and its data.
    FileError failure;
    const char* words;
  };
  // Serves both as the locked file of a held lock and as the lock file that was refused. The
  // messages show it without quotes, unlike the files that a step names.
  const std::string lock = ".save.dat.lock";
  // Several findings share the kind kFailed, so the words cannot be told from the kind. Those of
  // otherFileAtName differ from the ones in the event table: there a failed save says that the
  // file "was replaced by another file during the run", here that "another file has taken the
  // name", and a change to one does not settle the other. The rows for an unknown holder differ in
  // their bracketed reason, and a new HolderUnknown value needs a row of its own.
  const Case kCases[] = {
      {notRegularFile(), "not a regular file"},
      {foundThat(FileError::kNotRegularFile, FileError::kIsFolder), "is a folder"},
      {linkNotFollowed(), "a link is not followed"},
      {foundThat(FileError::kFailed, FileError::kLinkAtNotFollowed, lock),
       "a link at .save.dat.lock is not followed"},
      {foundThat(FileError::kUnreadable, FileError::kOthersLinkInShared),
       "a link of another user's in a folder that other users may write is not followed"},
      {foundThat(FileError::kPermission, FileError::kOthersFileInShared),
       "it is another user's file in a folder that all may write"},
      {inUse(), "another run of habitats is using it"},
      {otherFileAtName(false), "another file has taken the name"},
      {otherFileAtName(true), "a file has taken the name, which named none"},
      {changedWhileRead(), "it changed while it was read"},
      {held(FileError::kHeldByThisProgram, lock, 31, "habitats", FileError::kHolderKnown),
       "another run of habitats (pid 31) is using it"},
      {held(FileError::kHeldByProcess, lock, 77, "flock", FileError::kHolderKnown),
       "process 77 (flock) holds the lock on .save.dat.lock"},
      {held(FileError::kHeldByProcess, "", 77, "", FileError::kHolderKnown),
       "process 77 holds the lock on its folder"},
      {held(FileError::kHeldByUnknown, lock, 0, "", FileError::kLocksUnreadable),
       "another process holds the lock on .save.dat.lock, and which one cannot be told here "
       "(/proc/locks cannot be read)"},
      {held(FileError::kHeldByUnknown, lock, 0, "", FileError::kHolderOutOfView),
       "another process holds the lock on .save.dat.lock, and which one cannot be told here "
       "(its process is not in this one's view)"},
      {held(FileError::kHeldByUnknown, lock, 0, "", FileError::kHolderNotTold),
       "another process holds the lock on .save.dat.lock, and which one cannot be told here "
       "(this system does not say who holds a lock)"},
      {held(FileError::kHeldByUnknown, "", 0, "", FileError::kLockedFileGone),
       "another process holds the lock on its folder, and which one cannot be told here "
       "(the file can no longer be examined)"},
      {held(FileError::kHeldByUnknown, lock, 0, "", FileError::kNoHolderShown),
       "another process holds the lock on .save.dat.lock, and which one cannot be told here "
       "(no holder is shown any more)"},
      {foundThat(FileError::kFailed, FileError::kAclKeptChanging), "its ACL kept changing"},
      {foundThat(FileError::kFailed, FileError::kAclNotCopied), "no ACL is copied on Windows"},
      {foundThat(FileError::kFailed, FileError::kFolderNotLockable),
       "a folder cannot be locked on Windows"},
      {foundThat(FileError::kFailed, FileError::kNonFileAtNotFollowed, lock),
       "a link or other non-file at .save.dat.lock is not followed"},
      {lockFileRefused(denied(), lock, false), ".save.dat.lock: Permission denied"},
      {lockFileRefused(denied(), lock, true),
       "its folder refused to make .save.dat.lock: Permission denied"},
      {lockFileRefused(notRegularFile(), lock, false), ".save.dat.lock: not a regular file"},
  };
  // The order of the rows does not matter, since each holds its own complete failure and nothing
  // passes from one to the next.
  for (const Case& c : kCases) {
    // Findings go through the same function as steps, so this also checks that a failure with no
    // step gets no "cannot ..." lead. The rows for an unknown holder all print the same finding,
    // and there the expected words tell which one failed.
    EXPECT_EQ(failureWithStep(c.failure), c.words) << c.failure.finding;
  }
}

}  // namespace

#include "storage/journal.h"

#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "storage/file_replace.h"
#include "storage/journal_format.h"
#include "storage/save_file.h"
#include "storage/save_format.h"
#include "storage/system_file.h"

namespace fs = std::filesystem;

namespace {

const size_t kReadSize = size_t{64} << 10;
// Records wait in memory until the program is about to wait for input, or
// until this many bytes have gathered.
const size_t kBufferedBytes = size_t{64} << 10;

enum class State { kNotMade, kOpen, kOff };

struct Journal {
  State state = State::kNotMade;
  bool locked = false;
  size_t homesHeld = 0;
  bool homesWritten = false;
  bool unsynced = false;
  std::string buffered;  // records not yet written
  Descriptor file;
};

Journal journal;

SavedFileIdentity identityOfSaveFile(uint64_t homes) {
  SavedFileIdentity identity;
  identity.homes = homes;
  if (std::optional<struct stat> status = statusOf(kSaveFileName)) {
    identity.device = status->st_dev;
    identity.inode = status->st_ino;
    identity.size = status->st_size;
    identity.seconds = status->st_mtim.tv_sec;
    identity.nanoseconds = status->st_mtim.tv_nsec;
  }
  return identity;
}

// Stops journaling for the rest of the run, saying why once.
void turnOff(const char* what, const std::string& reason) {
  journal.state = State::kOff;
  journal.file = Descriptor();
  journal.buffered = std::string();
  std::cerr << "habitats: warning: cannot " << what << ' ' << journalName().string() << " ("
            << reason << "); homes added from now on are kept only at exit" << std::endl;
}

FileError readWhole(const fs::path& path, std::string& text) {
  Descriptor file;
  FileError failure = openForReading(path, file);
  size_t before = 0;
  do {
    before = text.size();
    if (!failure.failed()) {
      failure = readInto(file, text, kReadSize);
    }
  } while (!failure.failed() && text.size() != before);
  return failure;
}

// Whether save.dat ends with the journal's homes: the run that wrote it
// saved, and was ended before it could remove the journal.
bool alreadySaved(const HomeList& homes, const JournalContent& content) {
  if (homes.size() != content.extends.homes + content.records.size() || content.lastLeftOut) {
    return false;
  }
  auto home = std::prev(homes.end(), static_cast<long>(content.records.size()));
  for (const std::string& record : content.records) {
    if (recordOf(**home++) != record) {
      return false;
    }
  }
  return true;
}

void appendRecords(HomeList& homes, const JournalContent& content) {
  for (const std::string& record : content.records) {
    // Each record was checked to load whole when the journal was parsed.
    static_cast<void>(parseSaveFile(recordPiecesOf("1\n" + record), homes));
  }
}

void sayRecovered(const fs::path& path, const JournalContent& content, bool changed) {
  size_t count = content.records.size();
  std::cerr << "habitats: recovered " << count << (count == 1 ? " home" : " homes") << " from "
            << path.string() << ", left by a run that did not end";
  if (changed) {
    std::cerr << "; " << kSaveFileName << " had changed since, and they were added after its homes";
  }
  if (content.lastLeftOut) {
    std::cerr << "; its last record was cut short or damaged, and was left out";
  }
  std::cerr << std::endl;
}

void removeJournalFile() {
  std::error_code ignored;  // left behind, its homes are found already saved
  fs::remove(journalName(), ignored);
}

bool makeJournal() {
  if (!journal.locked) {
    turnOff("make", std::string(kSaveFileName) + " is not locked");
    return false;
  }
  fs::path path = journalName();
  std::string header = journalHeader(identityOfSaveFile(journal.homesHeld));
  auto content = [&header](std::string& chunk) {
    chunk = std::exchange(header, std::string());
    return FileError();
  };
  // The owner and permissions of save.dat, which it extends, but always
  // writable by its owner, since it is appended to after it is made.
  std::optional<struct stat> like = statusOf(kSaveFileName);
  if (like) {
    like->st_mode |= S_IRUSR | S_IWUSR;
  }
  // Made whole, header and all, under a name of its own, so that a journal
  // at its name always has a header that the next run can trust. Its folder
  // is synced then, once.
  FileError failure = writeNewFile(path, content, like);
  if (!failure.failed()) {
    failure = openForAppending(path, journal.file);
  }
  if (failure.failed()) {
    turnOff("make", failure.reason);
    return false;
  }
  journal.state = State::kOpen;
  return true;
}

// Writes the records gathered in memory, making the journal first if this
// run has none yet; false when the journal is off.
bool writeBuffered() {
  if (journal.state == State::kNotMade && !makeJournal()) {
    return false;
  }
  if (journal.state != State::kOpen) {
    return false;
  }
  FileError failure = writeAll(journal.file, journal.buffered);
  if (failure.failed()) {
    turnOff("write", failure.reason);
    return false;
  }
  journal.buffered.clear();
  journal.homesWritten = true;
  return true;
}

}  // namespace

fs::path journalName() {
  fs::path target = resolveLinks(kSaveFileName);
  return target.parent_path() / (target.filename().string() + ".journal");
}

Recovery recoverJournal(HomeList& homes) {
  fs::path path = journalName();
  if (!linkStatusOf(path)) {
    return Recovery::kNothing;
  }
  std::string text;
  FileError failure = readWhole(path, text);
  JournalContent content = parseJournal(text);
  if (failure.failed() || !content.known) {
    std::cerr << "habitats: cannot read " << path.string() << ": "
              << (failure.failed() ? failure.reason : "not a journal of habitats") << std::endl;
    return Recovery::kRefused;
  }
  bool changed = !(identityOfSaveFile(homes.size()) == content.extends);
  if (changed && alreadySaved(homes, content)) {
    removeJournalFile();
    return Recovery::kNothing;
  }
  appendRecords(homes, content);
  sayRecovered(path, content, changed);
  return Recovery::kRecovered;
}

void startJournal(bool locked, size_t homesHeld) {
  journal.locked = locked;
  journal.homesHeld = homesHeld;
}

void journalHome(const Habitat& home) {
  if (journal.state == State::kOff) {
    return;
  }
  journal.buffered += journalRecord(home);
  journal.unsynced = true;
  if (journal.buffered.size() >= kBufferedBytes) {
    writeBuffered();
  }
}

bool journalIsUnsynced() { return journal.state != State::kOff && journal.unsynced; }

void syncJournal() {
  if (!journalIsUnsynced() || !writeBuffered()) {
    return;
  }
  FileError failure = syncData(journal.file);
  if (failure.failed()) {
    turnOff("sync", failure.reason);
    return;
  }
  journal.unsynced = false;
}

bool journalKeepsHomes() {
  return journal.state == State::kOpen && journal.homesWritten && journal.buffered.empty();
}

void removeJournal() {
  journal.file = Descriptor();
  journal.buffered.clear();
  journal.unsynced = false;
  journal.state = State::kNotMade;
  journal.homesWritten = false;
  // Without the lock, a journal there may be another run's.
  if (journal.locked) {
    removeJournalFile();
  }
}

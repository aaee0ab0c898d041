#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>

#include "app/command_line.h"
#include "app/console_input.h"
#include "app/console_output.h"
#include "app/interruption.h"
#include "app/listing.h"
#include "create/dialogs.h"
#include "model/home_list.h"
#include "storage/journal.h"
#include "storage/save_file.h"

namespace {

void writeMenu() {
  std::cout << "Menu: " << std::endl;
  std::cout << "1 - Create a Kennel" << std::endl;
  std::cout << "2 - Create a Stable" << std::endl;
  std::cout << "3 - Create an Acquarium" << std::endl;
  std::cout << "4 - Create a Coop" << std::endl;
  std::cout << "5 - Create a Web" << std::endl;
  std::cout << "6 - List all created homes" << std::endl;
  std::cout << "0 - Exit" << std::endl;
  noteOutputFailure();
}

// Appends the home that a dialog returned, unless an interruption or the end
// of input cut the dialog short: the user abandoned that home.
void addHome(Habitat* home, HomeList& homes) {
  if (inputCutShort()) {
    delete home;
    return;
  }
  homes.push_back(home);
  journalHome(*home);
}

// Carries out one menu option; any value without an action is ignored.
void runOption(int32_t option, HomeList& homes) {
  switch (option) {
    case 1:
      addHome(createKennel(), homes);
      break;
    case 2:
      addHome(createStable(), homes);
      break;
    case 3:
      addHome(createAcquarium(), homes);
      break;
    case 4:
      addHome(createCoop(), homes);
      break;
    case 5:
      addHome(createWeb(), homes);
      break;
    case 6:
      listHomes(homes);
      break;
    default:
      break;
  }
}

// Runs the menu until "0 - Exit", an interruption or the end of input, in a
// dialog or at the menu.
void runMenu(HomeList& homes) {
  while (interruption() == 0 && !inputCutShort()) {
    writeMenu();
    int32_t option = readInt("Option: ");
    if (option == 0 || inputCutShort()) {
      return;
    }
    runOption(option, homes);
  }
}

// Says once why the dialogue did not all reach standard output; true if it
// did not. A reader that has gone is no news: SIGPIPE ends the run.
bool reportOutputFailure() {
  int error = outputFailure();
  if (error != 0 && error != EPIPE) {
    std::cerr << "habitats: cannot write to standard output: " << std::strerror(error) << std::endl;
  }
  return error != 0;
}

// Says on standard error that the run was interrupted and the register saved,
// then ends the process by that signal.
[[noreturn]] void endByInterruption(int signal) {
  // At a terminal the cursor may still stand after a prompt.
  std::cerr << (::isatty(STDERR_FILENO) != 0 ? "\n" : "")
            << "habitats: interrupted; the register was saved to " << kSaveFileName << std::endl;
  endBySignal(signal);
}

// Every home journaled is made durable before the program waits for input;
// while more input is waiting, as from a script, the sync waits too, so that
// many homes share one.
void syncJournalBeforeWaiting() {
  if (journalIsUnsynced() && !inputIsWaiting()) {
    syncJournal();
  }
}

// Appends the homes of a journal that a run which did not end left, and saves
// them at once; false, with every home released, when the journal must stop
// the run. Once saved, the file that needed a backup is the program's own.
bool recoverHomes(HomeList& homes, bool& keepOldFile) {
  Recovery recovered = recoverJournal(homes);
  if (recovered == Recovery::kRefused) {
    releaseHomes(homes);
    unlockSaveFile();
    return false;
  }
  if (recovered == Recovery::kRecovered) {
    startJournal(true, homes.size());
    if (!saveHomes(homes, keepOldFile).failed()) {
      removeJournal();
      keepOldFile = false;
    }
  }
  return true;
}

// Takes the lock and loads the register into `homes`; whether the old file
// must be kept at the save, or nothing when the run must end at once.
std::optional<bool> openRegister(HomeList& homes) {
  FileError locked = lockSaveFile();
  if (locked.kind == FileError::kInUse) {
    return std::nullopt;
  }
  catchInterruptions();
  LoadOutcome loaded = loadHomes(homes);
  if (mustNotUse(loaded)) {
    releaseHomes(homes);
    unlockSaveFile();
    return std::nullopt;
  }
  bool keepOldFile = mustKeepOldFile(loaded);
  if (!locked.failed()) {
    // A leftover that cannot be removed does no harm: each save makes a
    // temporary name of its own.
    static_cast<void>(removeLeftoversOfKilledSaves());
    if (!recoverHomes(homes, keepOldFile)) {
      return std::nullopt;
    }
  }
  startJournal(!locked.failed(), homes.size());
  callBeforeEachRead(syncJournalBeforeWaiting);
  // Only a warning: the user may still list homes, and the save at exit
  // reports its own failure.
  static_cast<void>(checkSaveHomes(keepOldFile));
  return keepOldFile;
}

// Saves the register, releases every home and the lock, and ends the run:
// returns its exit status, or ends it by the signal that interrupted it.
int closeRegister(HomeList& homes, bool keepOldFile) {
  // Saved from the live homes, before any of them is deleted, and never cut
  // short by a signal: one that comes now is let in after the save.
  holdInterruptions();
  syncJournal();
  FileError saved = saveHomes(homes, keepOldFile);
  if (!saved.failed()) {
    removeJournal();
  }
  releaseHomes(homes);
  unlockSaveFile();
  releaseInterruptions();
  bool outputLost = reportOutputFailure();
  if (saved.failed()) {
    return 1;
  }
  if (int signal = interruption()) {
    endByInterruption(signal);
  }
  return outputLost ? 1 : 0;
}

// Runs the register from start-up to exit; the exit status.
int runRegister() {
  HomeList homes;
  std::optional<bool> keepOldFile = openRegister(homes);
  if (!keepOldFile) {
    return 1;
  }
  runMenu(homes);
  return closeRegister(homes, *keepOldFile);
}

}  // namespace

int main(int argc, char** argv) {
  guardStandardDescriptors();
  // Standard input keeps a buffer of its own, so that whether a line is
  // waiting already can be told without a system call.
  std::ios::sync_with_stdio(false);
  if (std::optional<int> status = answerCommandLine(argc, argv)) {
    noteOutputFailure();
    return reportOutputFailure() ? 1 : *status;
  }
  letFileSizeLimitFail();
  // A read that runs out of memory would otherwise look like the end of
  // input, and the run would go on to a save that has no memory either.
  std::cin.exceptions(std::ios::badbit);
  try {
    return runRegister();
  } catch (const std::bad_alloc&) {
    // No save: it would need memory too. Every home whose dialog ended goes
    // to the journal, for the next start, if that can still be done.
    try {
      syncJournal();
    } catch (const std::bad_alloc&) {
      // Nothing more can be kept; the homes already synced are safe.
    }
    std::cerr << "habitats: out of memory" << std::endl;
    return 1;
  }
}

#ifdef _WIN32
#include "app/windows_console.h"
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/console_input.h"
#include "app/console_output.h"
#include "app/interruption.h"
#include "app/listing.h"
#include "create/dialogs.h"
#include "model/home_list.h"
#include "storage/run_storage.h"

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

// Says on standard error what a step of the storage found; the status to
// end the run with, if it must end.
std::optional<int> say(const StorageReport& report) {
  for (const std::string& message : report.messages) {
    std::cerr << message << std::endl;
  }
  return report.endStatus;
}

// Appends the home that a dialog returned, unless an interruption or the end
// of input cut the dialog short: the user abandoned that home.
void addHome(Habitat* home, HomeList& homes, RunStorage& storage) {
  if (inputCutShort()) {
    delete home;
    return;
  }
  homes.push_back(home);
  say(storage.homeAdded(*home));
}

// Carries out one menu option; any value without an action is ignored.
void runOption(int32_t option, HomeList& homes, RunStorage& storage) {
  switch (option) {
    case 1:
      addHome(createKennel(), homes, storage);
      break;
    case 2:
      addHome(createStable(), homes, storage);
      break;
    case 3:
      addHome(createAcquarium(), homes, storage);
      break;
    case 4:
      addHome(createCoop(), homes, storage);
      break;
    case 5:
      addHome(createWeb(), homes, storage);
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
void runMenu(HomeList& homes, RunStorage& storage) {
  while (interruption() == 0 && !inputCutShort()) {
    writeMenu();
    int32_t option = readInt("Option: ");
    if (option == 0 || inputCutShort()) {
      return;
    }
    runOption(option, homes, storage);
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

// Says once why standard input ended early, if a read failed; true if one
// did.
bool reportInputFailure() {
  int error = inputFailure();
  if (error != 0) {
    std::cerr << "habitats: cannot read standard input: " << std::strerror(error) << std::endl;
  }
  return error != 0;
}

// Says on standard error that the run was interrupted and the register saved,
// then ends the process by that signal.
[[noreturn]] void endByInterruption(int signal) {
  // At a terminal the cursor may still stand after a prompt.
#ifdef _WIN32
  bool atTerminal = isConsole(StandardStream::kErrors);
#else
  bool atTerminal = ::isatty(STDERR_FILENO) != 0;
#endif
  std::cerr << (atTerminal ? "\n" : "")
            << "habitats: interrupted; the register was saved to save.dat" << std::endl;
  endBySignal(signal);
}

// Saves the register, releases every home and the lock, and ends the run:
// returns its exit status, or ends it by the signal that interrupted it.
int closeRegister(HomeList& homes, RunStorage& storage) {
  // Saved from the live homes, before any of them is deleted, and never cut
  // short by a signal: one that comes now is let in after the save.
  holdInterruptions();
  int status = say(storage.close(homes)).value_or(0);
  releaseHomes(homes);
  releaseInterruptions();
  // A terminal that hangs up fails its reads too; the signal says it all.
  bool inputLost = interruption() == 0 && reportInputFailure();
  bool outputLost = reportOutputFailure();
  if (status != 0) {
    return status;
  }
  if (int signal = interruption()) {
    endByInterruption(signal);
  }
  return inputLost || outputLost ? 1 : 0;
}

// Runs the register from start-up to exit; the exit status.
int runRegister(RunStorage& storage) {
  if (std::optional<int> status = say(storage.lock())) {
    return *status;
  }
  catchInterruptions();
  HomeList homes;
  if (std::optional<int> status = say(storage.open(homes))) {
    releaseHomes(homes);
    return *status;
  }
  // Every home journaled is made durable before the program waits for
  // input; while more input is waiting, as from a script, the sync waits
  // too, so that many homes share one.
  callBeforeEachRead([&storage] {
    if (storage.unsynced() && !inputIsWaiting()) {
      say(storage.sync());
    }
  });
  runMenu(homes, storage);
  return closeRegister(homes, storage);
}

}  // namespace

int main(int argc, char** argv) {
  guardStandardDescriptors();
  // The standard streams keep buffers of their own, apart from C's stdio,
  // which the program does not use.
  std::ios::sync_with_stdio(false);
#ifdef _WIN32
  writeConsoleAsUtf8();
#endif
  takeOverStandardInput();
  if (std::optional<int> status = answerCommandLine(argc, argv)) {
    noteOutputFailure();
    return reportOutputFailure() ? 1 : *status;
  }
  letFileSizeLimitFail();
  // A read that runs out of memory would otherwise look like the end of
  // input, and the run would go on to a save that has no memory either.
  std::cin.exceptions(std::ios::badbit);
  RunStorage storage;
  try {
    return runRegister(storage);
  } catch (const std::bad_alloc&) {
    // No save: it would need memory too. Every home whose dialog ended is in
    // the journal already; it is made durable for the next start, if that
    // can still be done.
    try {
      say(storage.sync());
    } catch (const std::bad_alloc&) {
      // Nothing more can be kept; the homes already synced are safe.
    }
    std::cerr << "habitats: out of memory" << std::endl;
    return 1;
  }
}

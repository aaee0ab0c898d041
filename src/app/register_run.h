#ifndef HABITATS_APP_REGISTER_RUN_H_
#define HABITATS_APP_REGISTER_RUN_H_

#include <optional>

#include "console/console.h"
#include "storage/run/run_storage.h"

// A run of the register, from start-up to exit: the lock, the load, the
// menu loop and its dialogs, each home journaled as it is added and made
// durable before the program waits, then the save and the release of every
// home. What the storage finds is said on the console's error stream.

// How a run ended: its exit status, or the signal that interrupted it,
// once the register is saved; the process must then end by that signal.
struct RunEnd {
  int status = 0;
  int signal = 0;
};

// Runs the register on `console`, kept by `storage`.
RunEnd runRegister(Console& console, RunStorage& storage);

// Writes the menu: a line for each kind of home, then the listing and the
// exit.
void writeMenu(Console& console);

// Says `report`'s events on the console's error stream, a line each; the status that
// the run must end with, if it must end.
std::optional<int> sayReport(Console& console, const StorageReport& report);

// Says once why the dialogue did not all reach the output; true if it did
// not. A reader that has gone is no news: SIGPIPE ends the run.
bool reportOutputFailure(Console& console);

// Says that the run was interrupted and the register saved.
void sayInterrupted(Console& console);

#endif  // HABITATS_APP_REGISTER_RUN_H_

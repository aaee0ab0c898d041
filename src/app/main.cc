#include <new>
#include <optional>

#include "app/command_line.h"
#include "app/register_run.h"
#include "console/console.h"
#include "console/interruptions.h"
#include "console/standard_console.h"
#include "storage/run/run_storage.h"

int main(int argc, char** argv) {
  Console& console = openStandardConsole();
  if (std::optional<int> status = answerCommandLine(console, argc, argv)) {
    return reportOutputFailure(console) ? 1 : *status;
  }
  RunStorage storage;
  try {
    RunEnd end = runRegister(console, storage);
    if (end.signal != 0) {
      // A reader that has gone, as head's, is no interruption by the user:
      // the run ends quietly, as other tools do.
      if (!readerHasGone(end.signal)) {
        sayInterrupted(console);
      }
      endBySignal(end.signal);
    }
    return end.status;
  } catch (const std::bad_alloc&) {
    // No save: it would need memory too. Every home whose dialog ended is in
    // the journal already; it is made durable for the next start, if that
    // can still be done.
    try {
      sayReport(console, storage.sync());
    } catch (const std::bad_alloc&) {
      // Nothing more can be kept; the homes already synced are safe.
    }
    console.writeError("habitats: out of memory");
    return 1;
  }
}

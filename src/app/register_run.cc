#include "app/register_run.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/listing.h"
#include "app/platform_words.h"
#include "app/storage_messages.h"
#include "create/kind_dialogs.h"
#include "model/field_text.h"
#include "model/home_list.h"
#include "model/wording.h"

namespace {

// The menu's option that lists the homes, after those of the kinds.
int32_t listingOption() { return static_cast<int32_t>(kindDialogs().size()) + 1; }

// The question after a failed save at a terminal, which says what leaving
// would lose; short enough for one line of an 80-column terminal, which the
// line editor would otherwise break.
std::string saveAgainQuestion(size_t homesInNoFile) {
  std::string lost = homesInNoFile == 0 ? std::string("no home would be lost")
                                        : counted(homesInNoFile, "home", "homes") + " in no file";
  return "habitats: " + lost + "; Enter saves again, " + std::string(endOfInputKeys()) +
         " leaves: ";
}

// Whether an answer to that question says to leave: a word such as leave,
// quit or no, in any case, blanks around it aside.
bool saysLeave(std::string_view answer) {
  size_t first = answer.find_first_not_of(" \t");
  size_t last = answer.find_last_not_of(" \t");
  std::string word;
  if (first != std::string_view::npos) {
    for (char c : answer.substr(first, last - first + 1)) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  const std::array<std::string_view, 7> kLeaveWords = {"leave", "l",  "quit", "q",
                                                       "exit",  "no", "n"};
  return std::find(kLeaveWords.begin(), kLeaveWords.end(), word) != kLeaveWords.end();
}

// The run's homes between the load and the save, and the console's work
// before it waits: every home journaled is made durable then.
class RegisterRun : public BeforeWaiting {
 public:
  RegisterRun(Console& console, RunStorage& storage) : console(console), storage(storage) {}
  ~RegisterRun() override { console.setBeforeWaiting(nullptr); }
  RegisterRun(const RegisterRun&) = delete;
  RegisterRun& operator=(const RegisterRun&) = delete;

  RunEnd run();

  bool due() const override { return storage.unsynced(); }
  void doBeforeWaiting() override { sayReport(console, storage.sync()); }

 private:
  void runMenu();
  void sayNoOption(const std::string& answer);
  void runOption(int32_t option);
  void addHome(Habitat* home);
  RunEnd close();
  bool askToSaveAgain();
  bool reportInputFailure();

  Console& console;
  RunStorage& storage;
  HomeList homes;
};

RunEnd RegisterRun::run() {
  // Caught before the lock is taken, so that a signal cannot end the run
  // between the making of the lock file and its removal.
  console.catchInterruptions();
  if (std::optional<int> status = sayReport(console, storage.lock())) {
    return {*status};
  }
  if (std::optional<int> status = sayReport(console, storage.open(homes))) {
    releaseHomes(homes);
    return {*status};
  }
  console.setBeforeWaiting(this);
  runMenu();
  return close();
}

// Runs the menu until "0 - Exit", an interruption or the end of input, in a
// dialog or at the menu.
void RegisterRun::runMenu() {
  while (console.interruption() == 0 && !console.inputCutShort()) {
    writeMenu(console);
    std::string answer = console.readLine("Option: ");
    int32_t option = parseInt(answer);
    if (option == 0 || console.inputCutShort()) {
      sayNoOption(answer);
      return;
    }
    runOption(option);
  }
}

// At a terminal, where a newcomer may type a word at the menu, an answer
// without a number is said before it ends the run as 0 does; from a script
// it ends the run without a word, as it always has.
void RegisterRun::sayNoOption(const std::string& answer) {
  if (console.inputIsTerminal() && !console.inputCutShort() && !beginsWithInteger(answer)) {
    console.writeError("habitats: " + inQuotes(answer) + " is no option; the run ends as 0 does");
  }
}

// Carries out one menu option; any value without an action is ignored.
void RegisterRun::runOption(int32_t option) {
  std::span<const KindDialog> kinds = kindDialogs();
  if (option >= 1 && option < listingOption()) {
    addHome(kinds[static_cast<size_t>(option) - 1].create(console));
  } else if (option == listingOption()) {
    listHomes(console, homes);
  }
}

// Appends the home that a dialog returned, unless an interruption or the end
// of input cut the dialog short: the user abandoned that home. An
// interruption and a failed read say so themselves at exit; the end of
// input, as of a script, is said here.
void RegisterRun::addHome(Habitat* home) {
  if (console.inputCutShort()) {
    delete home;
    if (console.interruption() == 0 && console.inputFailure() == 0) {
      console.writeError("habitats: the input ended inside a dialog; its home was not added");
    }
    return;
  }
  homes.push_back(home);
  sayReport(console, storage.homeAdded(*home));
}

// Saves the register, releases every home and the lock, and says what went
// wrong on the way.
RunEnd RegisterRun::close() {
  // Saved from the live homes, before any of them is deleted, and never cut
  // short by a signal: one that comes now is let in after the save.
  console.holdInterruptions();
  StorageReport saved = storage.saveAtExit(homes);
  sayReport(console, saved);
  while (saved.endStatus != 0 && askToSaveAgain()) {
    saved = storage.saveAtExit(homes);
    sayReport(console, saved);
  }
  int status = sayReport(console, storage.leave()).value_or(0);
  releaseHomes(homes);
  homes.clear();
  console.releaseInterruptions();
  // A terminal that hangs up fails its reads too; the signal says it all.
  bool inputLost = console.interruption() == 0 && reportInputFailure();
  bool outputLost = reportOutputFailure(console);
  if (status != 0) {
    return {status};
  }
  if (int signal = console.interruption()) {
    return {0, signal};
  }
  return {inputLost || outputLost ? 1 : 0};
}

// After a failed save, at a terminal, whether the user would have the save
// tried again, once space or permission may be had; a signal, held back
// during the save, ends the run here as it would have. Ctrl-C leaves. The
// question goes to standard error, so it is asked only where that is the
// terminal too: else the user would wait on a question never seen.
bool RegisterRun::askToSaveAgain() {
  if (!console.inputIsTerminal() || !console.outputIsTerminal() || !console.errorIsTerminal() ||
      console.interruption() != 0) {
    return false;
  }
  console.releaseInterruptions();
  if (storage.otherFileAtSaveName()) {
    console.writeError(
        "habitats: saving again keeps the file now at save.dat as save.dat.bak first");
  }
  std::optional<std::string> answer =
      console.askOnError(saveAgainQuestion(storage.homesOnlyInMemory()));
  console.holdInterruptions();
  if (!answer && !console.outputAtLineStart()) {
    // What follows starts on a line of its own.
    console.writeError("");
  }
  return answer && !saysLeave(*answer);
}

// Says once why the input ended early, if a read failed; true if one did.
bool RegisterRun::reportInputFailure() {
  int error = console.inputFailure();
  if (error != 0) {
    console.writeError(std::string("habitats: cannot read standard input: ") +
                       std::strerror(error));
  }
  return error != 0;
}

}  // namespace

RunEnd runRegister(Console& console, RunStorage& storage) {
  RegisterRun run(console, storage);
  return run.run();
}

void writeMenu(Console& console) {
  std::string menu = "Menu: \n";
  std::span<const KindDialog> kinds = kindDialogs();
  for (size_t at = 0; at < kinds.size(); ++at) {
    menu.append(std::to_string(at + 1)).append(" - ").append(kinds[at].menuLine).append("\n");
  }
  menu.append(std::to_string(listingOption())).append(" - List all created homes\n0 - Exit\n");
  // In one write: at a terminal, each write wakes the reader.
  console.writeText(menu);
}

std::optional<int> sayReport(Console& console, const StorageReport& report) {
  for (const StorageEvent& event : report.events) {
    console.writeError(storageMessage(event));
  }
  return report.endStatus;
}

bool reportOutputFailure(Console& console) {
  int error = console.outputFailure();
  if (error != 0 && error != EPIPE) {
    console.writeError(std::string("habitats: cannot write to standard output: ") +
                       std::strerror(error));
  }
  return error != 0;
}

void sayInterrupted(Console& console) {
  // At a terminal the cursor may still stand after a prompt.
  console.writeError(std::string(console.errorIsTerminal() ? "\n" : "") +
                     "habitats: interrupted; the register was saved to save.dat");
}

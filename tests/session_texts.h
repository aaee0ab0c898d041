#ifndef HABITATS_TESTS_SESSION_TEXTS_H_
#define HABITATS_TESTS_SESSION_TEXTS_H_

#include <array>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "app/register_run.h"
#include "model/home_kinds.h"
#include "scripted_console.h"

// The dialogue's texts, and the registers and sessions, that tests share.

// Why a run cannot use save.dat while this process holds its lock: the
// holder by its process id, where the system tells who holds a lock.
inline std::string inUseByThisProcess() {
#ifdef _WIN32
  return "another process holds the lock on .save.dat.lock, and which one cannot be told here "
         "(this system does not say who holds a lock)";
#else
  return "another run of habitats (pid " + std::to_string(::getpid()) + ") is using it";
#endif
}

// Why a folder at save.dat is no file to read or replace, in the
// platform's words.
inline std::string folderInWords() {
#ifdef _WIN32
  return "is a folder";
#else
  return "not a regular file";
#endif
}

// A creation dialog: the menu option that opens it, its title and its five
// prompts, in order.
struct DialogTexts {
  const char* option;
  const char* title;
  std::array<const char*, 5> prompts;
};

inline const DialogTexts kKennelDialog = {
    "1",
    "CREATE A KENNEL HOME",
    {"Enter name: ", "Enter description: ", "Enter capacity: ",
     "With water station (1 - yes, 0 - no)?: ", "With poop dispenser (1 - yes, 0 - no)?: "}};
inline const DialogTexts kStableDialog = {
    "2",
    "CREATE A STABLE HOME",
    {"Enter name: ", "Enter description: ", "Enter capacity: ",
     "Enter water capacity in kilograms: ", "Enter food capacity in kilograms: "}};
inline const DialogTexts kAcquariumDialog = {
    "3",
    "CREATE AN ACQUARIUM HOME",
    {"Enter name: ", "Enter description: ", "Enter capacity: ",
     "Enter water volume in cubic meters: ", "With ozonizer (1 - yes, 0 - no)?: "}};
inline const DialogTexts kCoopDialog = {
    "4",
    "CREATE A COOP HOME",
    {"Enter name: ", "Enter description: ", "Enter capacity: ", "Enter number of divisions: ",
     "Enter number of chickens per division: "}};
inline const DialogTexts kWebDialog = {"5",
                                       "CREATE A WEB HOME",
                                       {"Enter name: ", "Enter description: ", "Enter capacity: ",
                                        "Enter space area in square meters: ", "Enter radius: "}};

// One for each kind of home, in the menu's order.
inline const DialogTexts kDialogs[] = {kKennelDialog, kStableDialog, kAcquariumDialog, kCoopDialog,
                                       kWebDialog};

// The answers at the menu that tests type, from the list of kinds, so that
// a kind added there moves them too: the listing comes after the kinds, and
// the option after it has no action.
inline std::string listingAnswer() { return std::to_string(homeKinds().size() + 1); }
inline std::string answerWithoutAction() { return std::to_string(homeKinds().size() + 2); }

// The menu as the program writes it, then the prompt for an option.
inline std::string menuAndPrompt() {
  ScriptedConsole console("");
  writeMenu(console);
  return console.output() + "Option: ";
}

// What `dialog` writes when all its answers are waiting: its title line,
// then its prompts, each straight after the one before.
inline std::string dialogOutput(const DialogTexts& dialog) {
  std::string output = std::string(dialog.title) + "\n";
  for (const char* prompt : dialog.prompts) {
    output += prompt;
  }
  return output;
}

// The steps of creating a home at the menu: "Option: " answered with the
// dialog's option, then each of its prompts with its answer.
inline std::vector<std::pair<std::string, std::string>> dialogSteps(
    const DialogTexts& dialog, const std::array<std::string, 5>& answers) {
  std::vector<std::pair<std::string, std::string>> steps{{"Option: ", dialog.option}};
  for (size_t question = 0; question < answers.size(); ++question) {
    steps.emplace_back(dialog.prompts[question], answers[question]);
  }
  return steps;
}

// A save.dat of one kennel.
inline constexpr char kOneKennel[] = "1\nKENNEL\nyes\nno\nRex\nDogs\n2\n";

// A session that adds a coop and exits.
inline constexpr char kCoopSession[] = "4\nHen house\nBehind the barn\n12\n3\n4\n0\n";

// kOneKennel after kCoopSession.
inline constexpr char kKennelAndCoop[] =
    "2\nKENNEL\nyes\nno\nRex\nDogs\n2\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n";

#endif  // HABITATS_TESTS_SESSION_TEXTS_H_

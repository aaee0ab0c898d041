#include <cstdint>
#include <iostream>

#include "app/console_input.h"
#include "app/listing.h"
#include "create/dialogs.h"
#include "model/home_list.h"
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
}

// Carries out one menu option; any value without an action is ignored.
void runOption(int32_t option, HomeList& homes) {
  switch (option) {
    case 1:
      homes.push_back(createKennel());
      break;
    case 2:
      homes.push_back(createStable());
      break;
    case 3:
      homes.push_back(createAcquarium());
      break;
    case 4:
      homes.push_back(createCoop());
      break;
    case 5:
      homes.push_back(createWeb());
      break;
    case 6:
      listHomes(homes);
      break;
    default:
      break;
  }
}

bool mustNotUse(const FileError& loaded) {
  return loaded.kind == FileError::kUnreadable || loaded.kind == FileError::kNotRegularFile;
}

}  // namespace

int main() {
  HomeList homes;
  FileError loaded = loadHomes(homes);
  if (mustNotUse(loaded)) {
    releaseHomes(homes);
    return 1;
  }
  bool keepOldFile = mustKeepOldFile(loaded);
  checkSaveHomes(keepOldFile);
  // An empty line, a word and the end of input all read as 0, so the loop
  // always ends once standard input is exhausted.
  for (;;) {
    writeMenu();
    int32_t option = readInt("Option: ");
    if (option == 0) {
      break;
    }
    runOption(option, homes);
  }
  // Saved from the live homes, before any of them is deleted.
  FileError saved = saveHomes(homes, keepOldFile);
  releaseHomes(homes);
  return saved.failed() ? 1 : 0;
}

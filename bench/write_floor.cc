// The floor of a listing: writes the listing of save.dat in the working
// directory to standard output with one write system call per flush that the
// console makes (a home's six lines, then its empty line), and prints on
// standard error the seconds that the writes took.

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "model/home_list.h"
#include "storage/run/save_file.h"

int main() {
  HomeList homes;
  loadHomes(platformFileSystem(), homes);
  std::vector<std::string> texts;
  texts.reserve(homes.size());
  for (const Habitat* home : homes) {
    texts.push_back(home->toString() + "\n");
  }
  releaseHomes(homes);

  auto start = std::chrono::steady_clock::now();
  for (const std::string& text : texts) {
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0 ||
        ::write(STDOUT_FILENO, "\n", 1) < 0) {
      return 1;
    }
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cerr << took.count() << '\n';
  return 0;
}

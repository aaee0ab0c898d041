// Types homes at the program as a person would, at a pseudo-terminal: each
// answer only once its prompt has appeared. Prints on standard error the
// seconds that the session took; with "latency", also the median and the
// 99th percentile of the microseconds from the Enter of each home's last
// answer to the next prompt of the menu.
// Usage: typed_session PROGRAM HOMES [latency]   (in the folder of save.dat)

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Reads the terminal until what it showed since `seen` holds `text`.
void waitFor(int terminal, std::string& shown, size_t& seen, const std::string& text) {
  for (;;) {
    size_t found = shown.find(text, seen);
    if (found != std::string::npos) {
      seen = found + text.size();
      return;
    }
    struct pollfd ready = {terminal, POLLIN, 0};
    char buffer[4096];
    ssize_t count = ::poll(&ready, 1, 10000) > 0 ? ::read(terminal, buffer, sizeof buffer) : -1;
    if (count <= 0) {
      std::cerr << "typed_session: no \"" << text << "\"\n";
      std::exit(1);
    }
    shown.append(buffer, static_cast<size_t>(count));
  }
}

void answer(int terminal, const std::string& text) {
  std::string line = text + "\r";
  if (::write(terminal, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: typed_session PROGRAM HOMES [latency]\n";
    return 2;
  }
  int homes = std::atoi(argv[2]);
  bool latency = argc == 4 && std::string_view(argv[3]) == "latency";
  std::vector<double> latencies;
  auto start = std::chrono::steady_clock::now();
  int terminal = -1;
  pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::execl(argv[1], argv[1], static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string shown;
  size_t seen = 0;
  waitFor(terminal, shown, seen, "Option: ");
  for (int home = 1; home <= homes; ++home) {
    // Each home's dialog starts at the prompt of the menu seen last.
    const std::string steps[][2] = {{"", "4"},
                                    {"Enter name: ", "Hen house " + std::to_string(home)},
                                    {"Enter description: ", "Behind the barn"},
                                    {"Enter capacity: ", "12"},
                                    {"Enter number of divisions: ", "3"},
                                    {"Enter number of chickens per division: ", "4"}};
    for (const auto& [prompt, text] : steps) {
      waitFor(terminal, shown, seen, prompt);
      answer(terminal, text);
    }
    auto entered = std::chrono::steady_clock::now();
    waitFor(terminal, shown, seen, "Option: ");
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - entered;
    latencies.push_back(took.count());
  }
  answer(terminal, "0");
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::fprintf(stderr, "%.3f\n", took.count());
  if (latency && !latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    std::fprintf(stderr, "%.0f %.0f\n", latencies[latencies.size() / 2],
                 latencies[latencies.size() * 99 / 100]);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

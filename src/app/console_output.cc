#include "app/console_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace {

int firstFailure = 0;

bool isControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f; }

}  // namespace

void checkOutputIsOpen() {
  if (::fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF) {
    firstFailure = EBADF;
  }
}

void noteOutputFailure() {
  if (firstFailure == 0 && std::cout.bad()) {
    firstFailure = errno != 0 ? errno : EIO;
  }
}

std::string outputFailure() { return firstFailure == 0 ? "" : std::strerror(firstFailure); }

bool outputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

std::string withVisibleControls(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (isControl(static_cast<unsigned char>(c))) {
      shown += '^';
      shown += static_cast<char>(c ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

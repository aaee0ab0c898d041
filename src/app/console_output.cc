#include "app/console_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace {

int firstFailure = 0;

bool isControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f; }

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

void guardStandardDescriptors() {
  if (isClosed(STDOUT_FILENO)) {
    firstFailure = EBADF;
  }
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (isClosed(fd)) {
      // open gives the lowest free descriptor: this one, as those below it
      // are open by now. Where /dev/null cannot be had, nothing can be done.
      static_cast<void>(::open("/dev/null", O_RDWR));
    }
  }
}

void noteOutputFailure() {
  if (firstFailure == 0 && std::cout.bad()) {
    firstFailure = errno != 0 ? errno : EIO;
  }
}

int outputFailure() { return firstFailure; }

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

/*
 * Serves a stream from a descriptor through one fixed buffer, and can look for a whole line
 * without blocking. Before each read, keepUnread moves the untaken bytes to the front, since
 * readMore appends after everything the buffer holds.
 */
#include "console/descriptor_input.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

DescriptorInput::DescriptorInput(int fd) : fd(fd) { setg(buffer, buffer, buffer); }

bool DescriptorInput::lineIsWaiting() {
  if (!holdsWholeLine()) {
    takeWaiting();
  }
  return holdsWholeLine();
}

DescriptorInput::int_type DescriptorInput::underflow() {
  if (gptr() == egptr()) {
    keepUnread();
    readMore(sizeof buffer);
  }
  return gptr() == egptr() ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

bool DescriptorInput::holdsWholeLine() const {
  return std::memchr(gptr(), '\n', static_cast<size_t>(egptr() - gptr())) != nullptr;
}

// Reads what the system says is waiting, which cannot block.
void DescriptorInput::takeWaiting() {
  int waiting = 0;
  if (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
    keepUnread();
    readMore(static_cast<size_t>(waiting));
  }
}

// Moves the bytes not yet taken to the start of the buffer.
void DescriptorInput::keepUnread() {
  auto unread = static_cast<size_t>(egptr() - gptr());
  std::memmove(buffer, gptr(), unread);
  setg(buffer, buffer, buffer + unread);
}

void DescriptorInput::readMore(size_t most) {
  auto held = static_cast<size_t>(egptr() - eback());
  // The retry uses the same descriptor number, so if a signal handler has put another file in its
  // place, the retry reads that file.
  ssize_t count;
  do {
    count = ::read(fd, buffer + held, std::min(most, sizeof buffer - held));
  } while (count < 0 && errno == EINTR);
  // Only the first errno is kept; a failure adds no bytes, so underflow reports the end of input.
  if (count < 0 && error == 0) {
    error = errno;
  }
  setg(buffer, buffer, buffer + held + std::max<ssize_t>(count, 0));
}

#include "console/descriptor_input.h"

#include <algorithm>
#include <cstring>

#include "console/descriptor_reads.h"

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
  size_t waiting = bytesWaiting(fd);
  if (waiting > 0) {
    keepUnread();
    readMore(waiting);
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
  int failure = 0;
  size_t count = readDescriptor(fd, buffer + held, std::min(most, sizeof buffer - held), failure);
  if (failure != 0 && error == 0) {
    error = failure;
  }
  setg(buffer, buffer, buffer + held + count);
}

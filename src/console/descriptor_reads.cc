/*
 * Wraps POSIX read and ioctl, repeating a read that a signal interrupts.
 */
#include "console/descriptor_reads.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

size_t readDescriptor(int fd, char* into, size_t most, int& failure) {
  ssize_t count;
  do {
    count = ::read(fd, into, most);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    failure = errno;
    return 0;
  }
  return static_cast<size_t>(count);
}

size_t bytesWaiting(int fd) {
  int waiting = 0;
  // A descriptor that cannot answer the query counts as having nothing waiting.
  return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0 ? static_cast<size_t>(waiting) : 0;
}

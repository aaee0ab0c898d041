#include "console/descriptor_output.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

DescriptorOutput::DescriptorOutput(int fd) : fd(fd) {}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    held.push_back(traits_type::to_char_type(c));
  }
  return traits_type::not_eof(c);
}

std::streamsize DescriptorOutput::xsputn(const char* text, std::streamsize count) {
  held.append(text, static_cast<size_t>(count));
  return count;
}

// A write cut short by a signal, or taking only part of the bytes, as a
// pipe may, is continued with the rest.
int DescriptorOutput::sync() {
  std::string_view left = held;
  int result = 0;
  while (!left.empty()) {
    ssize_t count = ::write(fd, left.data(), left.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      if (count == 0) {
        errno = EIO;
      }
      result = -1;
      break;
    }
    left.remove_prefix(static_cast<size_t>(count));
  }
  held.clear();
  return result;
}

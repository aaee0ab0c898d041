#include "console/descriptor_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

namespace {

// Room for any line of the dialogue but an unusually long text; the buffer
// grows for that one and shrinks again once it is written.
const size_t kUsualSize = size_t{8} << 10;

}  // namespace

DescriptorOutput::DescriptorOutput(int fd) : fd(fd) { startEmpty(kUsualSize); }

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  makeRoom(1);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorOutput::xsputn(const char* text, std::streamsize count) {
  auto size = static_cast<size_t>(count);
  if (size > static_cast<size_t>(epptr() - pptr())) {
    makeRoom(size);
  }
  std::memcpy(pptr(), text, size);
  advance(size);
  return count;
}

// A write cut short by a signal, or taking only part of the bytes, as a
// pipe may, is continued with the rest.
int DescriptorOutput::sync() {
  std::string_view left(pbase(), static_cast<size_t>(pptr() - pbase()));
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
  if (buffer.size() == kUsualSize) {
    setp(pbase(), epptr());
  } else {
    startEmpty(kUsualSize);
  }
  return result;
}

void DescriptorOutput::makeRoom(size_t more) {
  auto held = static_cast<size_t>(pptr() - pbase());
  buffer.resize(std::max(buffer.size() * 2, held + more));
  setp(buffer.data(), buffer.data() + buffer.size());
  advance(held);
}

void DescriptorOutput::startEmpty(size_t size) {
  buffer.resize(size);
  buffer.shrink_to_fit();
  setp(buffer.data(), buffer.data() + buffer.size());
}

// pbump takes an int.
void DescriptorOutput::advance(size_t count) {
  while (count > INT_MAX) {
    pbump(INT_MAX);
    count -= INT_MAX;
  }
  pbump(static_cast<int>(count));
}

// What the program's own output buffer promises: the bytes put reach the
// descriptor at the flush, whole and in order, however the system takes
// them, and a write that fails says why.

#include "console/descriptor_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace {

class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~Pipe() {
    closeReadEnd();
    ::close(ends[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int readEnd() const { return ends[0]; }
  int writeEnd() const { return ends[1]; }
  void closeReadEnd() {
    if (ends[0] >= 0) {
      ::close(ends[0]);
      ends[0] = -1;
    }
  }

  // What the pipe holds now, without waiting.
  std::string waiting() const {
    int flags = ::fcntl(ends[0], F_GETFL);
    ::fcntl(ends[0], F_SETFL, flags | O_NONBLOCK);
    std::string bytes = readAll(SIZE_MAX);
    ::fcntl(ends[0], F_SETFL, flags);
    return bytes;
  }

  // Reads `size` bytes, waiting for them, or fewer where the pipe is empty
  // and does not wait.
  std::string readAll(size_t size) const {
    std::string bytes;
    char chunk[4096];
    while (bytes.size() < size) {
      ssize_t count = ::read(ends[0], chunk, std::min(sizeof chunk, size - bytes.size()));
      if (count <= 0) {
        break;
      }
      bytes.append(chunk, static_cast<size_t>(count));
    }
    return bytes;
  }

 private:
  int ends[2] = {-1, -1};
};

// Sets `signal`'s action for the life of the object.
class SignalAction {
 public:
  SignalAction(int signal, void (*handler)(int)) : signal(signal) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a write that the signal interrupts returns early.
    ::sigaction(signal, &action, &previous);
  }
  ~SignalAction() { ::sigaction(signal, &previous, nullptr); }
  SignalAction(const SignalAction&) = delete;
  SignalAction& operator=(const SignalAction&) = delete;

 private:
  int signal;
  struct sigaction previous = {};
};

extern "C" void ignoreSignal(int /*signal*/) {}

TEST(DescriptorOutputTest, HoldsTheBytesUntilTheFlush) {
  Pipe pipe;
  DescriptorOutput output(pipe.writeEnd());
  output.sputn("Name: North", 11);
  output.sputc(' ');
  output.sputn("barn", 4);
  output.sputc('\n');
  EXPECT_EQ(pipe.waiting(), "");
  EXPECT_EQ(output.pubsync(), 0);
  EXPECT_EQ(pipe.waiting(), "Name: North barn\n");
  EXPECT_EQ(output.pubsync(), 0);
  EXPECT_EQ(pipe.waiting(), "");
}

TEST(DescriptorOutputTest, WritesEveryByteAsPut) {
  std::string bytes;
  for (int c = 0; c < 256; ++c) {
    bytes += static_cast<char>(c);
  }
  Pipe pipe;
  DescriptorOutput output(pipe.writeEnd());
  output.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(output.pubsync(), 0);
  EXPECT_EQ(pipe.waiting(), bytes);
}

// What the file `file` holds from its start.
std::string contentsOf(std::FILE* file) {
  std::string bytes(size_t{1} << 20, '\0');
  ssize_t count = ::pread(::fileno(file), bytes.data(), bytes.size(), 0);
  bytes.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return bytes;
}

// A text longer than the buffer goes whole at one flush, and the buffer
// serves the texts after it as before.
TEST(DescriptorOutputTest, HoldsATextOfAnyLength) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  DescriptorOutput output(::fileno(file));
  std::string expected;
  for (size_t size : {size_t{100}, size_t{300} << 10, size_t{10}}) {
    std::string text(size, static_cast<char>('a' + expected.size() % 26));
    output.sputn(text.data(), static_cast<std::streamsize>(text.size()));
    output.sputc('\n');
    EXPECT_EQ(output.pubsync(), 0);
    expected += text + "\n";
    EXPECT_TRUE(contentsOf(file) == expected) << "after a text of " << size;
  }
  std::fclose(file);
}

// A blocking write into a full pipe that a signal interrupts returns what
// it wrote so far, or fails with EINTR before the first byte: the rest goes
// after it all the same.
TEST(DescriptorOutputTest, ContinuesAWriteCutShort) {
  SignalAction interrupting(SIGUSR1, ignoreSignal);
  std::string bytes;
  for (size_t i = 0; bytes.size() < (size_t{4} << 20); ++i) {
    bytes += std::to_string(i) + "\n";
  }
  Pipe pipe;
  DescriptorOutput output(pipe.writeEnd());
  output.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  pthread_t writer = ::pthread_self();
  std::string received;
  std::thread reader([&] {
    while (received.size() < bytes.size()) {
      ::pthread_kill(writer, SIGUSR1);
      received += pipe.readAll(std::min<size_t>(4096, bytes.size() - received.size()));
    }
  });
  int result = output.pubsync();
  reader.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(received == bytes) << "received " << received.size() << " of " << bytes.size();
}

TEST(DescriptorOutputTest, AFailedWriteSaysWhy) {
  struct Case {
    const char* what;
    int expectedErrno;
  };
  for (Case c : {Case{"a pipe with no reader", EPIPE}, Case{"a descriptor closed", EBADF}}) {
    SCOPED_TRACE(c.what);
    SignalAction quiet(SIGPIPE, SIG_IGN);
    Pipe pipe;
    int fd = pipe.writeEnd();
    if (c.expectedErrno == EPIPE) {
      pipe.closeReadEnd();
    } else {
      fd = ::dup(pipe.writeEnd());
      ::close(fd);
    }
    DescriptorOutput output(fd);
    output.sputn("Option: ", 8);
    errno = 0;
    EXPECT_EQ(output.pubsync(), -1);
    EXPECT_EQ(errno, c.expectedErrno);
  }
}

}  // namespace

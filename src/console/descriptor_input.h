#ifndef HABITATS_CONSOLE_DESCRIPTOR_INPUT_H_
#define HABITATS_CONSOLE_DESCRIPTOR_INPUT_H_

#include <cstddef>
#include <streambuf>

// Input from a file descriptor, read by the program itself: the stream
// buffer that the library gives cannot say whether it holds a whole line,
// nor why a read failed.
class DescriptorInput : public std::streambuf {
 public:
  explicit DescriptorInput(int fd);

  // Whether a whole line is buffered already, or waiting in a pipe or at a
  // terminal, so that reading it would not wait. A partial line is not.
  bool lineIsWaiting();

  // The errno of the first read that failed; 0 when none has.
  int failure() const { return error; }

 protected:
  int_type underflow() override;

 private:
  bool holdsWholeLine() const;
  void takeWaiting();
  void keepUnread();
  void readMore(size_t most);

  int fd;
  char buffer[size_t{64} << 10];
  int error = 0;
};

#endif  // HABITATS_CONSOLE_DESCRIPTOR_INPUT_H_

#ifndef HABITATS_CONSOLE_DESCRIPTOR_OUTPUT_H_
#define HABITATS_CONSOLE_DESCRIPTOR_OUTPUT_H_

#include <cstddef>
#include <streambuf>
#include <string>

// Output to a file descriptor, written by the program itself: the stream
// buffer that the library gives converts its bytes on every flush, a cost
// that the listing of a large register feels at two flushes a home. What
// is put is held until the flush, however long, which writes it all with
// one write where the system takes it whole.
class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;

  // -1 when a write fails, with its errno left in errno; what was held is
  // dropped either way.
  int sync() override;

 private:
  // Grows the buffer to hold `more` bytes after those held.
  void makeRoom(size_t more);
  void startEmpty(size_t size);
  void advance(size_t count);

  int fd;
  std::string buffer;
};

#endif  // HABITATS_CONSOLE_DESCRIPTOR_OUTPUT_H_

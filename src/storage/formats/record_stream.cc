#include "storage/formats/record_stream.h"

#include <algorithm>
#include <ostream>
#include <streambuf>

#include "storage/formats/checksum.h"

namespace {

// A stream buffer that keeps only the length and the CRC of what is written
// to it.
class SummingBuffer : public std::streambuf {
 public:
  RecordSummary summary;

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    std::string_view written(bytes, static_cast<size_t>(count));
    summary.crc = crc32Update(summary.crc, written);
    summary.length += written.size();
    return count;
  }

  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      char byte = traits_type::to_char_type(c);
      xsputn(&byte, 1);
    }
    return traits_type::not_eof(c);
  }
};

// A stream buffer that passes what is written to it on to a sink through a
// buffer of its own, and keeps the sink's first failure.
class SinkBuffer : public std::streambuf {
 public:
  explicit SinkBuffer(const ByteSink& sink) : sink(sink) { setp(buffer, buffer + sizeof buffer); }

  // Gives the sink what is left; the first failure of all.
  FileError finish() {
    pass();
    return failure;
  }

 protected:
  int_type overflow(int_type c) override {
    pass();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

 private:
  void pass() {
    if (!failure.failed() && pptr() != pbase()) {
      failure = sink(std::string_view(pbase(), static_cast<size_t>(pptr() - pbase())));
    }
    setp(buffer, buffer + sizeof buffer);
  }

  const ByteSink& sink;
  char buffer[4096];
  FileError failure;
};

}  // namespace

RecordSummary summaryOf(const Habitat& home) {
  SummingBuffer summing;
  std::ostream out(&summing);
  home.save(out);
  return summing.summary;
}

FileError writeRecord(const Habitat& home, std::string_view before, const ByteSink& sink) {
  SinkBuffer buffer(sink);
  std::ostream out(&buffer);
  out.write(before.data(), static_cast<std::streamsize>(before.size()));
  home.save(out);
  return buffer.finish();
}

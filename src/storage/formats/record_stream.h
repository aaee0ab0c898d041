#ifndef HABITATS_STORAGE_FORMATS_RECORD_STREAM_H_
#define HABITATS_STORAGE_FORMATS_RECORD_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/habitat.h"
#include "storage/files/file_error.h"
#include "storage/formats/byte_source.h"

// A home's record as the save writes it, passed through buffers of a fixed
// size, so that journaling a home needs no memory that grows with the home:
// a home whose dialog has ended is kept even when memory has run out.

// The length and CRC-32 of a record.
struct RecordSummary {
  size_t length = 0;
  uint32_t crc = 0;
};

RecordSummary summaryOf(const Habitat& home);

// Gives `sink` the bytes `before`, then the record of `home`, a few
// kilobytes at a time, so that a record of a few kilobytes goes in one.
FileError writeRecord(const Habitat& home, std::string_view before, const ByteSink& sink);

#endif  // HABITATS_STORAGE_FORMATS_RECORD_STREAM_H_

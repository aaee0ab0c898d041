#include "storage/checksum.h"

#include <array>

namespace {

// The CRC of each byte value, so that a byte costs one lookup.
std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The mask is all ones when the low bit is set and zero otherwise, which applies the
      // polynomial without a branch.
      crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
    }
    table[byte] = crc;
  }
  return table;
}

}  // namespace

uint32_t crc32Update(uint32_t crc, std::string_view bytes) {
  static const std::array<uint32_t, 256> kTable = makeTable();
  // This undoes the inversion of the previous return, so a returned CRC can be passed in to
  // continue.
  crc = ~crc;
  for (char c : bytes) {
    crc = (crc >> 8) ^ kTable[(crc ^ static_cast<unsigned char>(c)) & 0xffU];
  }
  return ~crc;
}

uint32_t crc32Of(std::string_view bytes) { return crc32Update(kEmptyCrc32, bytes); }

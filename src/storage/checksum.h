#ifndef HABITATS_STORAGE_CHECKSUM_H_
#define HABITATS_STORAGE_CHECKSUM_H_

#include <cstdint>
#include <string_view>

// The CRC-32 that zlib and PNG compute, by which storage tells bytes that a
// crash cut or garbled, or a file that changed, from the bytes it wrote.

inline constexpr uint32_t kEmptyCrc32 = 0;

// The CRC-32 of bytes whose CRC-32 is `crc`, followed by `bytes`.
uint32_t crc32Update(uint32_t crc, std::string_view bytes);

// The CRC-32 of `bytes`.
uint32_t crc32Of(std::string_view bytes);

#endif  // HABITATS_STORAGE_CHECKSUM_H_

#ifndef HABITATS_STORAGE_FORMATS_CHECKSUM_H_
#define HABITATS_STORAGE_FORMATS_CHECKSUM_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The checksums of storage: the CRC-32 that zlib and PNG compute, by which a
// journal's frame tells bytes that a crash cut or garbled from the bytes it
// wrote; and the 64-bit xxHash (XXH64, seed 0), by which a journal knows
// save.dat again by its content, whatever its names, times or inode.

inline constexpr uint32_t kEmptyCrc32 = 0;

// The CRC-32 of bytes whose CRC-32 is `crc`, followed by `bytes`.
uint32_t crc32Update(uint32_t crc, std::string_view bytes);

// The CRC-32 of `bytes`.
uint32_t crc32Of(std::string_view bytes);

// The CRC-32 of any stretch of one text, at a cost that does not grow with
// the stretch's length: a reader that must check many frames, each claiming
// much of the text, then reads the text once, not once a frame.
class Crc32Ranges {
 public:
  // `text` must outlive this.
  explicit Crc32Ranges(std::string_view text);

  // The CRC-32 of the `length` bytes of the text at `offset`, all of which
  // must lie within it.
  uint32_t of(size_t offset, size_t length);

 private:
  uint32_t prefixCrc(size_t length);

  std::string_view text;
  // The CRC-32 of the text's first k * kCheckpointBytes bytes, for each k;
  // made at the first stretch that needs them.
  std::vector<uint32_t> checkpoints;
};

// What a file's content is known by: its length and the XXH64 of its bytes.
struct ContentId {
  uint64_t size = 0;
  uint64_t hash = 0;

  bool operator==(const ContentId&) const = default;
};

// XXH64 over bytes given a piece at a time, as a load reads them or a save
// writes them, so that knowing a file costs no pass of its own.
class ContentHash {
 public:
  ContentHash();

  void update(std::string_view bytes);

  // The length and hash of every byte given so far.
  ContentId id() const;

 private:
  void consumeStripe(const char* stripe);

  std::array<uint64_t, 4> lanes;
  std::array<char, 32> pending{};  // the bytes of a stripe not yet whole
  size_t pendingSize = 0;
  uint64_t total = 0;
};

// The ContentId of `bytes`.
ContentId contentIdOf(std::string_view bytes);

#endif  // HABITATS_STORAGE_FORMATS_CHECKSUM_H_

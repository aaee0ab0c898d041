/*
 * Computes CRC-32s and XXH64 hashes of byte strings. A CRC advances one table lookup per byte; for
 * a long stretch of a text, Crc32Ranges takes the CRCs of two prefixes, each finished from a
 * stored checkpoint, and cancels the earlier one by polynomial arithmetic. The content hash is a
 * running state: update() feeds whole stripes to four lanes and holds back the remainder, and id()
 * folds lanes, length and remainder together. Tables and checkpoints are made at first use and
 * kept.
 */
#include "storage/formats/checksum.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The CRC of each byte value, so that a byte costs one lookup.
std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The subtraction gives all ones when the low bit is set and zero otherwise, so the
      // polynomial is applied without a branch.
      crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
    }
    table[byte] = crc;
  }
  return table;
}

const uint32_t kCrc32Polynomial = 0xedb88320U;

// The product of `a` and `b`, polynomials over GF(2) in the CRC's reflected
// bit order, modulo the CRC's polynomial.
uint32_t multiplyModulo(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = 1U << 31; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) {
      product ^= b;
    }
    // In reflected order a right shift multiplies by x; a bit that falls off is x^32, which the
    // polynomial reduces.
    b = (b & 1U) != 0 ? (b >> 1) ^ kCrc32Polynomial : b >> 1;
  }
  return product;
}

// x to the power 8 * `bytes`, modulo the CRC's polynomial: what appending
// `bytes` bytes multiplies an earlier CRC by.
uint32_t shiftForBytes(uint64_t bytes) {
  // x^(2^k) for each k, from x^8 (k = 3) up.
  static const std::array<uint32_t, 64> kPowers = [] {
    std::array<uint32_t, 64> powers{};
    uint32_t power = 1U << 30;  // x
    for (uint32_t& entry : powers) {
      entry = power;
      power = multiplyModulo(power, power);
    }
    return powers;
  }();
  uint32_t shift = 1U << 31;  // 1
  // Each set bit of the count contributes one power: 5 bytes, binary 101, multiply x^8 by x^32 to
  // give x^40.
  for (size_t k = 3; bytes != 0; bytes >>= 1, ++k) {
    if ((bytes & 1U) != 0) {
      shift = multiplyModulo(kPowers[k], shift);
    }
  }
  return shift;
}

const size_t kCheckpointBytes = 512;

// XXH64's primes and steps, as the algorithm's definition gives them.
const uint64_t kPrime1 = 0x9e3779b185ebca87ULL;
const uint64_t kPrime2 = 0xc2b2ae3d27d4eb4fULL;
const uint64_t kPrime3 = 0x165667b19e3779f9ULL;
const uint64_t kPrime4 = 0x85ebca77c2b2ae63ULL;
const uint64_t kPrime5 = 0x27d4eb2f165667c5ULL;
const size_t kStripeSize = 32;

// `bits` must lie between 1 and 63, since 0 would shift by the full 64 bits, which is undefined.
uint64_t rotateLeft(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

// The little-endian number at `bytes`, whatever the machine's order; one
// load where the machine's is little-endian.
template <typename Number>
uint64_t littleEndian(const char* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    Number value;
    // A copy rather than a cast, because `bytes` may have any alignment.
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  uint64_t value = 0;
  for (size_t at = sizeof(Number); at-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at]);
  }
  return value;
}

uint64_t round(uint64_t lane, uint64_t input) {
  return rotateLeft(lane + input * kPrime2, 31) * kPrime1;
}

uint64_t mergeLane(uint64_t hash, uint64_t lane) {
  return (hash ^ round(0, lane)) * kPrime1 + kPrime4;
}

uint64_t avalanche(uint64_t hash) {
  hash = (hash ^ (hash >> 33)) * kPrime2;
  hash = (hash ^ (hash >> 29)) * kPrime3;
  return hash ^ (hash >> 32);
}

}  // namespace

uint32_t crc32Update(uint32_t crc, std::string_view bytes) {
  static const std::array<uint32_t, 256> kTable = makeTable();
  // Undoes the final inversion of the earlier CRC, so that calls chain as if their bytes came in
  // one piece.
  crc = ~crc;
  for (char c : bytes) {
    crc = (crc >> 8) ^ kTable[(crc ^ static_cast<unsigned char>(c)) & 0xffU];
  }
  return ~crc;
}

uint32_t crc32Of(std::string_view bytes) { return crc32Update(kEmptyCrc32, bytes); }

Crc32Ranges::Crc32Ranges(std::string_view text) : text(text) {}

// XOR is its own inverse, so shifting the prefix before the stretch and adding it cancels it. For
// offset 1000 and length 2000, the prefixes of 3000 and 1000 bytes need 440 and 488 bytes read
// past their checkpoints.
uint32_t Crc32Ranges::of(size_t offset, size_t length) {
  if (length <= 2 * kCheckpointBytes) {
    return crc32Of(text.substr(offset, length));
  }
  // crc(A B) = crc(A) * x^(8 |B|) + crc(B), over GF(2).
  return prefixCrc(offset + length) ^ multiplyModulo(shiftForBytes(length), prefixCrc(offset));
}

uint32_t Crc32Ranges::prefixCrc(size_t length) {
  // The entry for zero bytes is always pushed, so even a short text builds this list only once.
  if (checkpoints.empty()) {
    uint32_t crc = kEmptyCrc32;
    checkpoints.push_back(crc);
    for (size_t at = 0; at + kCheckpointBytes <= text.size(); at += kCheckpointBytes) {
      crc = crc32Update(crc, text.substr(at, kCheckpointBytes));
      checkpoints.push_back(crc);
    }
  }
  // In range because `length` never exceeds the text: 1300 gives checkpoint 2, leaving the 276
  // bytes from 1024 on.
  size_t checkpoint = length / kCheckpointBytes;
  size_t from = checkpoint * kCheckpointBytes;
  return crc32Update(checkpoints[checkpoint], text.substr(from, length - from));
}

ContentHash::ContentHash() : lanes{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void ContentHash::consumeStripe(const char* stripe) {
  for (size_t lane = 0; lane < lanes.size(); ++lane) {
    lanes[lane] = round(lanes[lane], littleEndian<uint64_t>(stripe + lane * 8));
  }
}

// Between calls fewer than 32 bytes are pending. Pieces of 20 and then 50 bytes complete one
// stripe with 12, consume another whole, and leave 6 pending.
void ContentHash::update(std::string_view bytes) {
  total += bytes.size();
  if (pendingSize > 0) {
    size_t taken = std::min(bytes.size(), kStripeSize - pendingSize);
    std::memcpy(pending.data() + pendingSize, bytes.data(), taken);
    pendingSize += taken;
    bytes.remove_prefix(taken);
    if (pendingSize < kStripeSize) {
      return;
    }
    consumeStripe(pending.data());
    pendingSize = 0;
  }
  for (; bytes.size() >= kStripeSize; bytes.remove_prefix(kStripeSize)) {
    consumeStripe(bytes.data());
  }
  std::memcpy(pending.data(), bytes.data(), bytes.size());
  pendingSize = bytes.size();
}

// Works on copies, so more bytes may be added afterwards.
ContentId ContentHash::id() const {
  uint64_t hash = kPrime5;
  // Below one stripe the lanes have taken in nothing, so the hash starts from a constant instead.
  if (total >= kStripeSize) {
    hash = rotateLeft(lanes[0], 1) + rotateLeft(lanes[1], 7) + rotateLeft(lanes[2], 12) +
           rotateLeft(lanes[3], 18);
    for (uint64_t lane : lanes) {
      hash = mergeLane(hash, lane);
    }
  }
  hash += total;
  const char* rest = pending.data();
  size_t left = pendingSize;
  // The remainder goes in eights, then at most one four, then single bytes: 31 is 24 + 4 + 3.
  for (; left >= 8; rest += 8, left -= 8) {
    hash = rotateLeft(hash ^ round(0, littleEndian<uint64_t>(rest)), 27) * kPrime1 + kPrime4;
  }
  if (left >= 4) {
    hash = rotateLeft(hash ^ (littleEndian<uint32_t>(rest) * kPrime1), 23) * kPrime2 + kPrime3;
    rest += 4;
    left -= 4;
  }
  for (; left > 0; ++rest, --left) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
    // change the hash.
    hash = rotateLeft(hash ^ (static_cast<unsigned char>(*rest) * kPrime5), 11) * kPrime1;
  }
  return {total, avalanche(hash)};
}

ContentId contentIdOf(std::string_view bytes) {
  ContentHash hash;
  hash.update(bytes);
  return hash.id();
}

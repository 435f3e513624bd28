// SHA-256 as FIPS 180-4 defines it, one 64-byte block at a time.
#include "sha256.h"

#include <algorithm>
#include <cstring>

namespace {

// Hashes a message that arrives in pieces of any size. Update passes each full 64-byte block to
// Compress, which folds it into FState, and keeps the remainder in FBuffer for the next call.
// Final pads through Update itself and reads the digest out of FState, so an object serves one
// message. Sha256Hex runs the whole sequence for bytes already in memory.
constexpr std::uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Bits must lie between 1 and 31: a shift by 32 would be undefined.
constexpr std::uint32_t Rotate(std::uint32_t Value, int Bits) { return (Value >> Bits) | (Value << (32 - Bits)); }

}  // namespace

TSha256::TSha256()
    : FState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void TSha256::Compress(const std::uint8_t* Block) {
  std::uint32_t W[64];
  // Words are big-endian whatever the machine. The casts come before the shifts so that a high
  // byte is not moved into the sign bit of an int.
  for (int I = 0; I < 16; ++I)
    W[I] = static_cast<std::uint32_t>(Block[4 * I]) << 24 | static_cast<std::uint32_t>(Block[4 * I + 1]) << 16 |
           static_cast<std::uint32_t>(Block[4 * I + 2]) << 8 | static_cast<std::uint32_t>(Block[4 * I + 3]);
  for (int I = 16; I < 64; ++I) {
    const std::uint32_t S0 = Rotate(W[I - 15], 7) ^ Rotate(W[I - 15], 18) ^ (W[I - 15] >> 3);
    const std::uint32_t S1 = Rotate(W[I - 2], 17) ^ Rotate(W[I - 2], 19) ^ (W[I - 2] >> 10);
    W[I] = W[I - 16] + S0 + W[I - 7] + S1;
  }
  std::uint32_t A = FState[0], B = FState[1], C = FState[2], D = FState[3];
  std::uint32_t E = FState[4], F = FState[5], G = FState[6], H = FState[7];
  // The variables move down one place per round, last first, so that each takes its neighbour's
  // old value. Sums wrap modulo 2^32, as the algorithm requires.
  for (int I = 0; I < 64; ++I) {
    const std::uint32_t T1 =
        H + (Rotate(E, 6) ^ Rotate(E, 11) ^ Rotate(E, 25)) + ((E & F) ^ (~E & G)) + RoundConstants[I] + W[I];
    const std::uint32_t T2 = (Rotate(A, 2) ^ Rotate(A, 13) ^ Rotate(A, 22)) + ((A & B) ^ (A & C) ^ (B & C));
    H = G;
    G = F;
    F = E;
    E = D + T1;
    D = C;
    C = B;
    B = A;
    A = T1 + T2;
  }
  FState[0] += A;
  FState[1] += B;
  FState[2] += C;
  FState[3] += D;
  FState[4] += E;
  FState[5] += F;
  FState[6] += G;
  FState[7] += H;
}

void TSha256::Update(const void* Data, std::size_t Size) {
  const auto* Bytes = static_cast<const std::uint8_t*>(Data);
  FLength += Size;
  if (FBuffered > 0) {
    const std::size_t Taken = std::min(Size, FBuffer.size() - FBuffered);
    std::memcpy(FBuffer.data() + FBuffered, Bytes, Taken);
    FBuffered += Taken;
    Bytes += Taken;
    Size -= Taken;
    // Still no full block: the bytes wait for the next call.
    if (FBuffered < FBuffer.size()) return;
    Compress(FBuffer.data());
    FBuffered = 0;
  }
  for (; Size >= 64; Bytes += 64, Size -= 64) Compress(Bytes);
  // Fewer than 64 bytes are left and the buffer is empty here. After 100 bytes in one call, 36
  // stay behind.
  std::memcpy(FBuffer.data(), Bytes, Size);
  FBuffered = Size;
}

std::array<std::uint8_t, 32> TSha256::Final() {
  // Taken before the padding, because Update counts those bytes in FLength too.
  const std::uint64_t Bits = FLength * 8;
  // A one bit, zeros up to 56 bytes into a block, then the length in bits.
  const std::uint8_t One = 0x80;
  Update(&One, 1);
  const std::uint8_t Zeros[64] = {};
  // With 4 bytes buffered, 52 zeros reach 56. With 61, 59 zeros fill the block and 56 bytes of the
  // next. At most 63 are needed.
  Update(Zeros, FBuffered <= 56 ? 56 - FBuffered : 120 - FBuffered);
  std::uint8_t Length[8];
  for (int I = 0; I < 8; ++I) Length[I] = static_cast<std::uint8_t>(Bits >> (56 - 8 * I));
  // These 8 bytes complete the block, so Compress has run on everything before FState is read.
  Update(Length, 8);
  std::array<std::uint8_t, 32> Digest{};
  for (int I = 0; I < 8; ++I)
    for (int J = 0; J < 4; ++J) Digest[4 * I + J] = static_cast<std::uint8_t>(FState[I] >> (24 - 8 * J));
  return Digest;
}

std::string HexDigest(const std::array<std::uint8_t, 32>& Digest) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Text;
  for (const std::uint8_t Byte : Digest) {
    Text += Hex[Byte >> 4];
    Text += Hex[Byte & 15];
  }
  return Text;
}

std::string Sha256Hex(std::string_view Bytes) {
  TSha256 Hash;
  Hash.Update(Bytes.data(), Bytes.size());
  return HexDigest(Hash.Final());
}

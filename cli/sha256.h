// SHA-256 (FIPS 180-4): the fingerprint a saved baseline keeps of each of its files, so
// that a program changed after it was saved is refused instead of measured.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TSha256 {
public:
  TSha256();
  // Adds Size more bytes of the message; may be called any number of times.
  void Update(const void* Data, std::size_t Size);
  // The digest of everything added; the object is spent afterwards.
  std::array<std::uint8_t, 32> Final();

private:
  void Compress(const std::uint8_t* Block);

  std::array<std::uint32_t, 8> FState;
  std::array<std::uint8_t, 64> FBuffer{};
  std::size_t FBuffered = 0;
  std::uint64_t FLength = 0;
};

// The digest as 64 lower-case hex digits.
std::string HexDigest(const std::array<std::uint8_t, 32>& Digest);

// The hex digest of Bytes.
std::string Sha256Hex(std::string_view Bytes);

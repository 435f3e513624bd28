// SHA-256 (FIPS 180-4): the fingerprint a saved baseline keeps of each of its files, so
// that a program changed after it was saved is refused instead of measured.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// libcrypto's digest context, kept out of the callers' sight.
struct evp_md_ctx_st;

class TSha256 {
public:
  TSha256();
  // Adds Size more bytes of the message; may be called any number of times.
  void Update(const void* Data, std::size_t Size);
  // The digest of everything added; the object is spent afterwards.
  std::array<std::uint8_t, 32> Final();

private:
  struct TFreeContext {
    void operator()(evp_md_ctx_st* Context) const;
  };
  std::unique_ptr<evp_md_ctx_st, TFreeContext> FContext;
};

// The digest as 64 lower-case hex digits.
std::string HexDigest(const std::array<std::uint8_t, 32>& Digest);

// The hex digest of Bytes.
std::string Sha256Hex(std::string_view Bytes);

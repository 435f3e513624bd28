// SHA-256 by libcrypto's digest interface, the context freed however the object ends.
#include "sha256.h"

#include <new>
#include <stdexcept>

#include <openssl/evp.h>

// Hashes bytes piece by piece through libcrypto: the constructor readies a digest context, Update
// feeds it and Final takes the digest and frees it. The null context left behind marks the object
// as spent, and both methods throw on it.
void TSha256::TFreeContext::operator()(evp_md_ctx_st* Context) const { EVP_MD_CTX_free(Context); }

TSha256::TSha256() : FContext(EVP_MD_CTX_new()) {
  if (!FContext) throw std::bad_alloc();
  if (EVP_DigestInit_ex(FContext.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available from libcrypto");
}

void TSha256::Update(const void* Data, std::size_t Size) {
  if (!FContext) throw std::logic_error("SHA-256 updated after its digest was taken");
  if (EVP_DigestUpdate(FContext.get(), Data, Size) != 1) throw std::runtime_error("SHA-256 could not take more bytes");
}

std::array<std::uint8_t, 32> TSha256::Final() {
  if (!FContext) throw std::logic_error("SHA-256 digest taken twice");
  std::array<std::uint8_t, 32> Digest{};
  unsigned int Size = 0;
  const int Done = EVP_DigestFinal_ex(FContext.get(), Digest.data(), &Size);
  // Freed before the result is checked, so a digest that failed leaves the object spent too and
  // cannot be retried.
  FContext.reset();
  if (Done != 1 || Size != Digest.size()) throw std::runtime_error("SHA-256 could not finish its digest");
  return Digest;
}

std::string HexDigest(const std::array<std::uint8_t, 32>& Digest) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Text;
  for (const std::uint8_t Byte : Digest) {
    // High four bits first: the byte 0xA7 gives 10, then 7, and so "a7".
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

// SHA-256 against the FIPS 180-4 example messages and the lengths where the padding
// spills into a second block, fed whole and in pieces of awkward sizes; a spent digest
// takes nothing more.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sha256.h"

namespace {

struct TVector {
  const char* FName;
  std::string FMessage;
  const char* FDigest;
};

const TVector Vectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"896 bits",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
     "nopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    // The length fits after the one bit up to 55 bytes; from 56 on it needs a block more.
    {"55 bytes", std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {"56 bytes", std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {"63 bytes", std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {"64 bytes", std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {"119 bytes", std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
    {"120 bytes", std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
};

TEST(Sha256, KnownDigestsWhole) {
  for (const TVector& Vector : Vectors) {
    SCOPED_TRACE(Vector.FName);
    EXPECT_EQ(Sha256Hex(Vector.FMessage), Vector.FDigest);
  }
}

// A piece that ends inside the buffered block, one that fills it exactly, and one that
// runs past it must all give the digest of the whole.
TEST(Sha256, KnownDigestsInPieces) {
  for (const std::size_t Piece : {std::size_t{1}, std::size_t{7}, std::size_t{55}, std::size_t{63},
                                  std::size_t{64}, std::size_t{65}, std::size_t{1000}}) {
    for (const TVector& Vector : Vectors) {
      SCOPED_TRACE(std::string(Vector.FName) + ", pieces of " + std::to_string(Piece));
      TSha256 Hash;
      for (std::size_t At = 0; At < Vector.FMessage.size(); At += Piece)
        Hash.Update(Vector.FMessage.data() + At, std::min(Piece, Vector.FMessage.size() - At));
      EXPECT_EQ(HexDigest(Hash.Final()), Vector.FDigest);
    }
  }
}

TEST(Sha256, ASpentDigestRefusesMore) {
  TSha256 Hash;
  Hash.Update("abc", 3);
  EXPECT_EQ(HexDigest(Hash.Final()), Vectors[1].FDigest);
  EXPECT_THROW(Hash.Update("abc", 3), std::logic_error);
  EXPECT_THROW(Hash.Final(), std::logic_error);
}

}  // namespace

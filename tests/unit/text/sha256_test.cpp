/*
 * Checks the SHA-256 code against known digests, then checks that feeding the same bytes in pieces
 * gives the digest of the whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "text/sha256.h"

namespace tarv {
namespace {

TEST(Sha256Test, KnownDigests) {
    struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits into the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Sha256Hex(c.input), c.digest) << c.input.size() << " bytes";
}

// The sizes sit around the 64-byte block: 63, 64 and 65 end just before, on and just after its
// edge. 55 is the longest message whose padding still fits into one block.
TEST(Sha256Test, PiecesOfAnySizeGiveTheSameDigest) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 + 3);
    const std::string whole = Sha256Hex(bytes);
    for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 127u, 999u}) {
        Sha256 hash;
        // The last piece is shorter when the size does not divide 1000: pieces of 999 leave a
        // single byte.
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            hash.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(HexDigest(hash.Finish()), whole) << "pieces of " << piece;
    }
}

}  // namespace
}  // namespace tarv

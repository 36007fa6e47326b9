// SHA-256: the standard's digests, with the processor's SHA instructions and
// with the plain rounds, and the same digest however the bytes are split.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lighting/Sha256.h"

namespace vx {
namespace {

// The switch is a static of Sha256, so the chosen rounds hold for later digests too until the
// destructor runs. The destructor sets false rather than the earlier value, so a guard nested in
// another would end the outer one's effect early.
struct PlainRounds {
    explicit PlainRounds(bool plain) { Sha256::UsePlainRoundsOnly(plain); }
    ~PlainRounds() { Sha256::UsePlainRoundsOnly(false); }
};

TEST(Sha256, KnownDigestsWithEitherRounds) {
    const std::string million(1000000, 'a');
    const struct {
        std::string Text, Hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (bool plain : {false, true}) {
        PlainRounds rounds(plain);
        for (const auto& c : cases)
            EXPECT_EQ(HexOf(Sha256Of(c.Text.data(), c.Text.size())), c.Hex)
                << (plain ? "plain" : "processor") << ", " << c.Text.size() << " bytes";
    }
}

TEST(Sha256, SameDigestWhateverTheRoundsAndSplits) {
    std::mt19937 random(5);
    std::vector<uint8_t> bytes(4099);
    for (uint8_t& b : bytes) b = uint8_t(random());
    // Padding takes at least 9 bytes, so 55 is the longest message that fits one 64-byte block and
    // 56 needs a second; 119 and 120 are the same edge one block later.
    for (std::size_t size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 4099}) {
        Sha256Digest plain;
        {
            // The guard's scope closes before the next digest, which therefore runs without the
            // plain rounds forced.
            PlainRounds rounds(true);
            plain = Sha256Of(bytes.data(), size);
        }
        EXPECT_EQ(Sha256Of(bytes.data(), size), plain) << size;
        Sha256 pieces;  // uneven pieces across block edges
        // Pieces run 1, 4, 13, 40, 50, so the fifth covers bytes 58 to 107 and crosses the edge at
        // 64. The +1 keeps step above zero, and size 0 reaches Final with no Update.
        for (std::size_t at = 0, step = 1; at < size; at += step, step = step * 3 % 71 + 1)
            pieces.Update(bytes.data() + at, std::min(step, size - at));
        EXPECT_EQ(pieces.Final(), plain) << size;
    }
}

}  // namespace
}  // namespace vx

#pragma once
// SHA-256 (FIPS 180-4), for the content keys and checksums of files the
// program writes for itself (lighting/LightmapFile.h): a strong hash, so
// that two different inputs never share a key. Uses the processor's SHA
// instructions where it has them (the same digests, tested against the
// plain rounds).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vx {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void Update(const void* bytes, std::size_t size);
    // The digest of everything given; the object is spent afterwards.
    Sha256Digest Final();

    // Plain rounds only, whatever the processor has (for the tests).
    static void UsePlainRoundsOnly(bool plain);
    // True when the processor's SHA instructions are in use.
    static bool UsesShaInstructions();

private:
    uint32_t state_[8];
    uint64_t length_ = 0;  // bytes given
    uint8_t block_[64];
    std::size_t filled_ = 0;
};

Sha256Digest Sha256Of(const void* bytes, std::size_t size);
std::string HexOf(const Sha256Digest& digest);

}  // namespace vx

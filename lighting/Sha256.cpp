/*
 * Computes SHA-256 over input that arrives in pieces of any size and prints digests as hex. Update
 * gathers bytes into 64-byte blocks and hands them to Blocks, which picks the SHA-extension rounds
 * or the plain ones; both leave the same state. Final pads through Update and reads the digest
 * from the state, which it does not reset, so a hasher serves one message. The choice of rounds is
 * one switch shared by all hashers.
 */
#include "lighting/Sha256.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VX_SHA_X86 1
#endif

namespace vx {

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void BlocksPlain(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t w[64];
        // Message words are big-endian, so they are assembled byte by byte, whatever the host's
        // order or the alignment of data.
        for (int t = 0; t < 16; ++t)
            w[t] = uint32_t(data[4 * t]) << 24 | uint32_t(data[4 * t + 1]) << 16 |
                   uint32_t(data[4 * t + 2]) << 8 | uint32_t(data[4 * t + 3]);
        for (int t = 16; t < 64; ++t) {
            const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; ++t) {
            const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                                kRoundConstants[t] + w[t];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g; g = f; f = e; e = d + t1;
            d = c; c = b; b = a; a = t1 + t2;
        }
        // The state from before the block is added back, which chains each block to the ones
        // before it.
        state[0] += a; state[1] += b; state[2] += c; state[3] += d;
        state[4] += e; state[5] += f; state[6] += g; state[7] += h;
    }
}

#ifdef VX_SHA_X86
// The rounds with the SHA extensions: four rounds per pair of sha256rnds2,
// the message schedule with sha256msg1/sha256msg2.
__attribute__((target("sha,sse4.1,ssse3"))) void BlocksShaNi(uint32_t state[8], const uint8_t* data,
                                                              std::size_t blocks) {
    // Reverses the bytes within each 32-bit word, giving the big-endian words that BlocksPlain
    // builds by shifting.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);                // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B);          // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefSave = state0, cdghSave = state1;
        __m128i w[4];
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            // w is a ring of the last 16 schedule words, four per register. Group 4 overwrites
            // w[0], which held words 0-3, with words 16-19.
            __m128i& now = w[group & 3];
            if (group < 4) {
                now = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
            } else {
                const __m128i& prev1 = w[(group - 1) & 3];
                const __m128i& prev2 = w[(group - 2) & 3];
                const __m128i& prev3 = w[(group - 3) & 3];
                __m128i x = _mm_sha256msg1_epu32(now, prev3);  // now holds group - 4
                // Adds the words seven back: for group 4, prev2 holds words 8-11 and prev1 12-15,
                // so the shift by one word yields 9-12.
                x = _mm_add_epi32(x, _mm_alignr_epi8(prev1, prev2, 4));
                now = _mm_sha256msg2_epu32(x, prev1);
            }
            __m128i msg = _mm_add_epi32(
                now, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group])));
            // Each call does two rounds from the low two words of msg and returns the new ABEF;
            // the old ABEF then serves as CDGH. After the second call the two variables are back
            // in their roles.
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
        }
        state0 = _mm_add_epi32(state0, abefSave);
        state1 = _mm_add_epi32(state1, cdghSave);
    }
    // Back to the order a to h in memory, so both versions can continue from the same state.
    tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);     // ABEF
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

bool HasShaInstructions() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
}
#else
bool HasShaInstructions() { return false; }
#endif

// Relaxed loads are enough, since a thread that sees a change late still computes the same digest.
std::atomic<bool> plainOnly{false};

void Blocks(uint32_t state[8], const uint8_t* data, std::size_t blocks) {
#ifdef VX_SHA_X86
    // The processor is queried once, on the first call; later calls only read the switch.
    static const bool sha = HasShaInstructions();
    if (sha && !plainOnly.load(std::memory_order_relaxed)) {
        BlocksShaNi(state, data, blocks);
        return;
    }
#endif
    BlocksPlain(state, data, blocks);
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab,
             0x5be0cd19},
      block_{} {}

void Sha256::UsePlainRoundsOnly(bool plain) { plainOnly = plain; }

bool Sha256::UsesShaInstructions() { return HasShaInstructions() && !plainOnly; }

void Sha256::Update(const void* bytes, std::size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    length_ += size;
    if (filled_ > 0) {
        // Tops up a partial block first. With 50 bytes held and 100 arriving, 14 complete the
        // block, 64 are hashed straight from the input and 22 stay in block_.
        const std::size_t take = std::min(size, 64 - filled_);
        std::memcpy(block_ + filled_, p, take);
        filled_ += take;
        p += take;
        size -= take;
        if (filled_ < 64) return;
        Blocks(state_, block_, 1);
        filled_ = 0;
    }
    if (size >= 64) {
        Blocks(state_, p, size / 64);
        p += size / 64 * 64;
        size %= 64;
    }
    if (size > 0) {
        // No bytes are pending here, so the rest goes to the start of block_; filled_ stays below
        // 64 between calls.
        std::memcpy(block_, p, size);
        filled_ = size;
    }
}

Sha256Digest Sha256::Final() {
    // Taken before the padding goes through Update, which adds to length_ as well.
    const uint64_t bits = length_ * 8;
    uint8_t pad[72] = {0x80};
    // Brings the total to 56 modulo 64, leaving 8 bytes for the bit count. With 55 bytes held it
    // is 1; with 56 it is 64, which spills into a second block and fills all 72 bytes of pad.
    const std::size_t padLength = (filled_ < 56 ? 56 : 120) - filled_;
    for (int i = 0; i < 8; ++i) pad[padLength + std::size_t(i)] = uint8_t(bits >> (56 - 8 * i));
    Update(pad, padLength + 8);
    Sha256Digest digest{};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) digest[std::size_t(4 * i + k)] = uint8_t(state_[i] >> (24 - 8 * k));
    return digest;
}

Sha256Digest Sha256Of(const void* bytes, std::size_t size) {
    Sha256 h;
    h.Update(bytes, size);
    return h.Final();
}

std::string HexOf(const Sha256Digest& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        // High digit first, and always two per byte, so 0x0a gives "0a".
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

}  // namespace vx

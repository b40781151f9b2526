/*
 * Computes SHA-256 over data fed in pieces, holding only one 64-byte block of it at a time.
 * Incoming bytes fill the block, each full block is folded into eight running words, and finishing
 * pads the data and prints those words as hex. The two functions at the end share this hasher: one
 * feeds it a string already in memory, the other a file in 64 KiB pieces.
 */
#include "History/Sha256.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace
{
constexpr std::array<uint32_t, 64> roundConstants {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01,
    0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc,
    0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08,
    0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
};

// `by` must stay within 1 to 31, since shifting a 32-bit value by 32 is undefined; the calls here
// use 2 to 25.
constexpr uint32_t Rotate (uint32_t value, int by)
{
    return (value >> by) | (value << (32 - by));
}

// The hash as data comes in, in 64-byte blocks.
class Sha256 final
{
public:
    void Add (const unsigned char* data, size_t size)
    {
        length += size;
        for (size_t i = 0; i < size; ++i)
        {
            block[filled++] = data[i];
            if (filled == 64)
            {
                Compress();
                filled = 0;
            }
        }
    }

    // Good for one call per object: the padding goes through Add like data and changes the state
    // for good.
    std::string Finish()
    {
        // Taken before the padding, because Add counts those bytes in `length` too.
        const uint64_t bits = uint64_t (length) * 8;
        const unsigned char one = 0x80, zero = 0;
        Add (&one, 1);
        // The 8 length bytes must end a block, so zeros run up to position 56. A 3-byte message
        // stands at 4 after the 0x80 and gets 52 zeros; a 60-byte one stands at 61, so 3 zeros
        // complete that block and 56 more open another.
        while (filled != 56)
            Add (&zero, 1);
        // Highest byte first; the eighth fills the block and so sets off the last Compress.
        for (int shift = 56; shift >= 0; shift -= 8)
        {
            const auto byte = static_cast<unsigned char> (bits >> shift);
            Add (&byte, 1);
        }
        std::string hex;
        char digits[9];
        for (const uint32_t word : state)
        {
            std::snprintf (digits, sizeof digits, "%08x", unsigned (word));
            hex += digits;
        }
        return hex;
    }

private:
    void Compress()
    {
        uint32_t words[64];
        for (int i = 0; i < 16; ++i)
            words[i] = uint32_t (block[i * 4]) << 24 | uint32_t (block[i * 4 + 1]) << 16 | uint32_t (block[i * 4 + 2]) << 8
                     | uint32_t (block[i * 4 + 3]);
        for (int i = 16; i < 64; ++i)
        {
            const uint32_t s0 = Rotate (words[i - 15], 7) ^ Rotate (words[i - 15], 18) ^ (words[i - 15] >> 3);
            const uint32_t s1 = Rotate (words[i - 2], 17) ^ Rotate (words[i - 2], 19) ^ (words[i - 2] >> 10);
            words[i] = words[i - 16] + s0 + words[i - 7] + s1;
        }
        // A copy: the rounds overwrite these, while `state` keeps the old values for the addition
        // at the end.
        auto [a, b, c, d, e, f, g, h] = state;
        for (int i = 0; i < 64; ++i)
        {
            const uint32_t t1 = h + (Rotate (e, 6) ^ Rotate (e, 11) ^ Rotate (e, 25)) + ((e & f) ^ (~e & g)) + roundConstants[size_t (i)]
                              + words[i];
            const uint32_t t2 = (Rotate (a, 2) ^ Rotate (a, 13) ^ Rotate (a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        const uint32_t result[8] = { a, b, c, d, e, f, g, h };
        for (size_t i = 0; i < 8; ++i)
            state[i] += result[i];
    }

    std::array<uint32_t, 8> state { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
    unsigned char block[64] = {};
    size_t filled = 0;
    uint64_t length = 0;
};
}

std::string Sha256Hex (const std::string& bytes)
{
    Sha256 hash;
    hash.Add (reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size());
    return hash.Finish();
}

std::optional<FileDigest> DigestOfFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    if (! file)
        return std::nullopt;
    Sha256 hash;
    FileDigest digest;
    std::vector<char> piece (64 * 1024);
    while (file)
    {
        // A read that meets the end of the file stops the loop, yet gcount still tells how many
        // bytes arrived, so a short last piece is hashed too. An empty file adds nothing and gets
        // the digest of no data.
        file.read (piece.data(), std::streamsize (piece.size()));
        const auto got = file.gcount();
        hash.Add (reinterpret_cast<const unsigned char*> (piece.data()), size_t (got));
        digest.bytes += got;
    }
    // A read error ends the loop as well; only the end-of-file flag shows that the digest covers
    // the whole file.
    if (! file.eof())
        return std::nullopt;
    digest.sha256 = hash.Finish();
    return digest;
}

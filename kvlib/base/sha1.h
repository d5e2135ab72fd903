// SHA-1 digests of memory blocks and disk files.
#pragma once

#include <cstdint>

// One message at a time; Sha1Init before the first Sha1Update.
struct SHA1CONTEXT {
    std::uint32_t state[5];     // chaining words
    std::uint32_t count[2];     // message length in bits: low, high
    std::uint8_t buffer[64];    // a block not yet full
    std::uint8_t digest[20];    // set by Sha1Final
    std::uint32_t workspace[16];  // kept for the layout; the library's block function keeps its own
};

// Five chaining words, each most significant byte first. Compared and stored raw.
struct SHA1DIGEST {
    std::uint8_t bytes[20];
    bool operator==(const SHA1DIGEST&) const = default;
};

void Sha1Init(SHA1CONTEXT* context);
void Sha1Reset(SHA1CONTEXT* context);  // clears a context after use
void Sha1Update(SHA1CONTEXT* context, const void* bytes, std::uint32_t length);
// Pads, writes the digest into the context, then wipes the block buffer and chaining words.
void Sha1Final(SHA1CONTEXT* context);
// False when the record is null.
bool Sha1GetDigest(const SHA1CONTEXT* context, SHA1DIGEST* digest);
// Feeds a disk file's bytes to Sha1Update (the caller inits and finalises). path is a
// host path. False for a null path, a file that cannot be opened (the context is
// then untouched) or a read error.
bool Sha1HashFile(SHA1CONTEXT* context, const char* path);

// The digest of a memory block on a context of their own. Always true.
bool HashMemory(const void* bytes, std::uint32_t length, SHA1DIGEST* digest);
bool HashMemoryData(const void* bytes, std::uint32_t length, SHA1DIGEST* digest);

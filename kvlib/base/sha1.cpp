/*
 * Computes SHA-1 over a message fed in pieces: Sha1Init sets the start values, Sha1Update gathers
 * bytes into 64-byte blocks for nettle's block function, and Sha1Final pads through Sha1Update and
 * stores the digest for Sha1GetDigest to copy out. All progress lives in the caller's context. A
 * further message needs Sha1Init again, since Sha1Final leaves the chaining words zero.
 */
#include "base/sha1.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <nettle/sha1.h>

namespace {

constexpr std::uint32_t kReadChunk = 524800;

void WriteBigEndian32(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

void Sha1Init(SHA1CONTEXT* context) {
    if (!context) return;
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
    context->state[4] = 0xC3D2E1F0u;
    context->count[0] = 0;
    context->count[1] = 0;
}

void Sha1Reset(SHA1CONTEXT* context) { Sha1Init(context); }

void Sha1Update(SHA1CONTEXT* context, const void* bytes, std::uint32_t length) {
    if (!context || !bytes || length == 0) return;
    const auto* input = static_cast<const std::uint8_t*>(bytes);

    // The number of bytes waiting in the buffer, taken from the bit count before this call's
    // length is added.
    std::uint32_t used = (context->count[0] >> 3) & 63;
    const std::uint32_t bits = length << 3;  // the low half; length >> 29 carries the rest
    context->count[0] += bits;
    // A sum smaller than what was added has wrapped, so one is carried into the high word.
    if (context->count[0] < bits) ++context->count[1];
    context->count[1] += length >> 29;

    std::uint32_t taken = 0;
    // With 60 bytes waiting and 100 new ones, 4 fill the buffer, 64 are hashed directly and the
    // last 32 wait in the buffer.
    if (used + length > 63) {
        taken = 64 - used;
        std::memcpy(context->buffer + used, input, taken);
        nettle_sha1_compress(context->state, context->buffer);
        // Whole blocks are hashed straight from the caller's memory.
        for (; taken + 63 < length; taken += 64) nettle_sha1_compress(context->state, input + taken);
        used = 0;
    }
    std::memcpy(context->buffer + used, input + taken, length - taken);
}

void Sha1Final(SHA1CONTEXT* context) {
    if (!context) return;
    std::uint8_t length[8];
    // The length is saved before padding, because the padding goes through Sha1Update and raises
    // the count.
    WriteBigEndian32(length, context->count[1]);
    WriteBigEndian32(length + 4, context->count[0]);

    const std::uint8_t marker = 0x80;
    const std::uint8_t zero = 0;
    // After a 3-byte message the marker makes 4 bytes, 52 zeros bring the block to 56 (448 bits),
    // and the 8 length bytes complete it, so nothing is left waiting.
    Sha1Update(context, &marker, 1);
    while ((context->count[0] & 504) != 448) Sha1Update(context, &zero, 1);
    Sha1Update(context, length, 8);

    for (int i = 0; i < 5; ++i) WriteBigEndian32(context->digest + 4 * i, context->state[i]);
    std::memset(context->buffer, 0, sizeof context->buffer);
    std::memset(context->state, 0, sizeof context->state);
}

bool Sha1GetDigest(const SHA1CONTEXT* context, SHA1DIGEST* digest) {
    if (!context || !digest) return false;
    std::memcpy(digest->bytes, context->digest, sizeof digest->bytes);
    return true;
}

bool Sha1HashFile(SHA1CONTEXT* context, const char* path) {
    if (!context || !path) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::unique_ptr<std::uint8_t[]> chunk(new (std::nothrow) std::uint8_t[kReadChunk]);
    if (!chunk) {
        std::fclose(file);
        return false;
    }
    std::size_t read;
    // A file of exactly one chunk takes a second, empty read, which Sha1Update ignores.
    do {
        read = std::fread(chunk.get(), 1, kReadChunk, file);
        Sha1Update(context, chunk.get(), static_cast<std::uint32_t>(read));
    } while (read == kReadChunk);
    // A short read ends the loop at the end of the file and on an error alike; after an error the
    // context has already taken the bytes read so far.
    const bool atEnd = std::feof(file) && !std::ferror(file);
    std::fclose(file);
    return atEnd;
}

bool HashMemory(const void* bytes, std::uint32_t length, SHA1DIGEST* digest) {
    SHA1CONTEXT context;
    Sha1Init(&context);
    Sha1Update(&context, bytes, length);
    Sha1Final(&context);
    Sha1GetDigest(&context, digest);
    Sha1Reset(&context);
    return true;
}

bool HashMemoryData(const void* bytes, std::uint32_t length, SHA1DIGEST* digest) {
    return HashMemory(bytes, length, digest);
}

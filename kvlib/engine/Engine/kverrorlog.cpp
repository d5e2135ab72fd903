/*
 * Formats an error report into one line of text and stores it, cut to length, in a fixed ring
 * shared by the whole program. Once the ring is full, the next report overwrites the oldest one.
 * Readers get a reference to the live ring, not a snapshot of it.
 */
#include "engine/Engine/kverrorlog.h"

#include <cstring>
#include <string>

namespace {

kvErrorLog ring = {0, kvErrorLog_Capacity, {}};

void CopyCut(char* target, const std::string& source) {
    const std::size_t n = source.size() < kvErrorLog_TextLength ? source.size() : kvErrorLog_TextLength;
    std::memcpy(target, source.data(), n);
    // Entry texts are one byte longer than the limit, so index 128 is still inside.
    target[n] = '\0';
}

}  // namespace

void kvErrorLog_Record(int, const char* text, const char* path, int line, const char* message,
                       const char* context) {
    // The counter wraps as unsigned so a very long run cannot overflow it.
    const std::uint32_t slot = static_cast<std::uint32_t>(ring.count) % kvErrorLog_Capacity;
    ring.count = static_cast<std::int32_t>(static_cast<std::uint32_t>(ring.count) + 1u);
    kvErrorLog_Entry& entry = ring.entries[slot];

    std::string composed;
    if (text) composed += text;
    composed += ' ';
    if (path) {
        const char* name = std::strrchr(path, '\\');
        composed += name ? name + 1 : path;
        composed += ' ';
    }
    composed += std::to_string(line);
    if (message && *message) {
        composed += ' ';
        composed += message;
    }
    CopyCut(entry.text, composed);
    CopyCut(entry.context, context ? context : "");
}

const kvErrorLog& kvErrorLog_Get() { return ring; }

// The engine's error ring: the last 32 internal errors of the engine modules, as text.
#pragma once

#include <cstdint>

constexpr int kvErrorLog_Capacity = 32;
constexpr int kvErrorLog_TextLength = 128;  // characters kept per text

struct kvErrorLog_Entry {
    std::int32_t error;  // never written
    char text[kvErrorLog_TextLength + 1];
    char context[kvErrorLog_TextLength + 1];
};

struct kvErrorLog {
    std::int32_t count;     // entries ever recorded
    std::int32_t capacity;  // kvErrorLog_Capacity
    kvErrorLog_Entry entries[kvErrorLog_Capacity];
};

// Adds "<text> <path after its last backslash> <line> <message>" (the path part only
// when path is given, the message part only when it is not empty), cut at 128
// characters, with context as the second text. The error number is not stored.
void kvErrorLog_Record(int error, const char* text, const char* path, int line, const char* message,
                       const char* context);

// The ring as it stands; entry (count - 1) % capacity is the newest.
const kvErrorLog& kvErrorLog_Get();

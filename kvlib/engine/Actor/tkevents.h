// Text events at points in time: a motion carries a list of them, and the code that
// plays it asks which events fall between the previous and the current time.
#pragma once

#include <cstdint>

struct kvTKArray;
struct kvVFile;

// Keys hold one 8-byte element per event: its time (f32), then the offset (u32) of its
// string in Data. The strings lie in Data in key order, each with its zero byte.
struct kvTKEvents {
    kvTKArray* Keys;
    std::uint32_t DataSize;
    char* Data;  // null while DataSize is 0
    float IterationEnd;  // kvTKEvents_NoIteration when none runs
    std::int32_t IterationIndex;  // the last event handed out or skipped
};

constexpr float kvTKEvents_NoIteration = -9.9e34f;

kvTKEvents* kvTKEvents_Create();  // null on allocation failure
void kvTKEvents_Destroy(kvTKEvents** Handle);
// Refused, leaving the list as it was, when an event lies at Time or less than 0.00001
// before it. Ends a running iteration.
bool kvTKEvents_Insert(kvTKEvents* List, float Time, const char* String);
// Removes the event at Time or up to 0.00001 before it. Ends a running iteration.
bool kvTKEvents_Delete(kvTKEvents* List, float Time);
std::int32_t kvTKEvents_GetCount(const kvTKEvents* List);
// Iterates over the events in [Start - 0.00001, End - 0.00001): consecutive windows
// report every event once.
void kvTKEvents_SetupIterator(kvTKEvents* List, float Start, float End);
// The next event of the window; the string stays valid until the list changes. False,
// with time 0 and a null string, when the window holds no further event.
bool kvTKEvents_GetNextEvent(kvTKEvents* List, float* Time, const char** String);
// The text ("TKEV") or binary ("TKEB") form by its tag; null on failure.
kvTKEvents* kvTKEvents_CreateFromFile(kvVFile* File);
bool kvTKEvents_WriteToBinaryFile(const kvTKEvents* List, kvVFile* File);

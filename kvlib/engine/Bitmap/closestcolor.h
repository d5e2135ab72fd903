// Nearest palette entry for a colour, with a cache of exact colours already answered.
// Only one lookup exists at a time: destroying one resets the shared pools.
#pragma once

#include <cstdint>

struct ClosestColor;

// Use-counted pools; started with the first bitmap, stopped with the last.
void ClosestColor_Start();
void ClosestColor_Stop();

// Entries: 256 x R, G, B bytes, kept by reference. Null when memory fails.
ClosestColor* ClosestColor_Create(const std::uint8_t* Entries);
std::int32_t ClosestColor_Find(std::int32_t R, std::int32_t G, std::int32_t B, ClosestColor* Lookup);
void ClosestColor_Destroy(ClosestColor* Lookup);

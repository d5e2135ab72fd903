// The program's millisecond clock. The frame tick and screen stack themselves are
// BASEHOST::Tick and BASEHOST::PushScreen (basehost.h).
#pragma once

#include <cstdint>

// Milliseconds in step with timeGetTime (wrapping at 2^32) at the performance
// counter's resolution. The first call calibrates without a lock: make it on the
// main thread during start-up.
std::uint32_t GetTimeMs();

// Whether time `now` is at least `interval` ms after `then`, by unsigned difference,
// so a wrap of the 32-bit clock is just another millisecond.
inline bool TimeReached(std::uint32_t now, std::uint32_t then, std::uint32_t interval) {
    return static_cast<std::uint32_t>(now - then) >= interval;
}

// The processor mask the setting `game.misc.assigned-core` asks for: the single bit
// of (core modulo 32) for a core of 0 or more, else every processor of the system.
std::uint32_t WantedAffinityMask(std::int32_t core, std::uint32_t systemMask);

// The loose screen texts of the HUD overlay as plain functions: the world and GM flag
// lists, the status line's texts and memory figures, the ping log's line, and the
// world-change points with the rule of which of them may warn.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "engine/Engine/vecmath.h"

// The texts of the known world flag bits in their order; "No Flags" for 0. Bits without
// a text give nothing.
std::vector<std::string> FormatWorldFlags(std::uint32_t flags);
// The texts of the player's GM flag bits in their order.
std::vector<std::string> FormatGmFlags(std::uint32_t flags);

// The network figures of local message 10106 (48 bytes).
struct AUXNETSTATS {
    static constexpr std::size_t Size = 48;
    std::int32_t framesPerSecond = 0;
    std::int32_t latency = 0;
    std::int32_t bandwidth = 0;
    std::int32_t droppedBandwidth = 0;
    std::int32_t lostPackets = 0;
    std::int32_t corruptPackets = 0;
};
// False when fewer than 48 bytes are given.
bool ReadAuxNetStats(std::span<const std::byte> bytes, AUXNETSTATS* out);

// Bytes as GiB, the way the status line counts them.
double BytesToGiB(std::uint64_t bytes);
std::string FormatStatusFirstLine(std::int32_t framesPerSecond, double workingSetGiB, double availableGiB);
std::string FormatStatusSecondLine(const AUXNETSTATS& stats);
// "MM-DD-YYYY hh:mm:ss > N ms" and a line feed.
std::string FormatPingLine(const std::tm& local, std::int32_t latency);
// Appends the line to "pings.log" in the installation folder; false when it cannot.
bool AppendPingLine(const std::string& line);

// A world-change point: where it is and its three integers.
struct AUXWORLDCHANGEZONE {
    kvVector3 position{0.0f, 0.0f, 0.0f};
    std::int32_t source = 0;
    std::int32_t destination = 0;
    std::int32_t entry = 0;
};
// The entity's data: position, angles, then the three integers; false when it is short.
bool ReadWorldChangeZone(std::span<const std::byte> data, AUXWORLDCHANGEZONE* out);
// Whether a point may warn a player standing in the own world at all.
bool WorldChangeZoneCounts(std::int32_t ownWorld, const AUXWORLDCHANGEZONE& zone);
// Own worlds that never warn.
bool WorldWithoutChangeWarning(std::int32_t ownWorld);

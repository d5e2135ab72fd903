/*
 * Turns raw flag words, byte blocks and measured figures into the texts and plain structs of the
 * HUD overlay. The two flag formatters share one table walk, and the two readers write to the
 * caller's struct after the input has proved long enough, so a false result leaves it as it was.
 * No state is kept between calls. AppendPingLine alone touches the disk, adding a line such as
 * FormatPingLine builds.
 */
#include "iface/auxstatus.h"

#include <bit>
#include <cstdio>

#include "engine/Actor/keybytes.h"
#include "platform/win32/profile.h"

namespace {

struct auxstatus_FlagText {
    std::uint32_t bit;
    const char* text;
};

// Table order is text order: 0x12 gives "No Terrain Change", then "Safe Zone".
constexpr auxstatus_FlagText auxstatus_WorldFlags[] = {
    {0x2, "No Terrain Change"}, {0x4, "No GeneLinks"},       {0x10, "Safe Zone"},
    {0x20, "Relog At Respawn"}, {0x40, "AFK Logout"},        {0x80, "Starter MX4"},
    {0x100, "Always On"},       {0x200, "No GeneLink Usage"}, {0x400, "No Symp Loss"},
    {0x800, "Law Enforced"},
};

constexpr auxstatus_FlagText auxstatus_GmFlags[] = {
    {0x1, "Invisible"}, {0x2, "No Clip"}, {0x4, "No Damage"}, {0x8, "Hide Rank"}};

std::vector<std::string> auxstatus_Texts(std::span<const auxstatus_FlagText> table, std::uint32_t flags) {
    std::vector<std::string> texts;
    for (const auxstatus_FlagText& flag : table)
        if (flags & flag.bit) texts.emplace_back(flag.text);
    return texts;
}

// Puts four bytes together, lowest first, so neither the buffer's alignment nor the machine's byte
// order matters: 2C 01 00 00 gives 300. There is no bounds check here; the caller must make sure
// that at + 4 lies within the span.
std::int32_t auxstatus_I32(std::span<const std::byte> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return static_cast<std::int32_t>(value);
}

constexpr const char* auxstatus_PingLog = "pings.log";

}  // namespace

std::vector<std::string> FormatWorldFlags(std::uint32_t flags) {
    // Zero alone gets this text; 0x1 is set but has no table entry, so it gives an empty list.
    if (flags == 0) return {"No Flags"};
    return auxstatus_Texts(auxstatus_WorldFlags, flags);
}

// Unlike the world flags, zero gives an empty list here.
std::vector<std::string> FormatGmFlags(std::uint32_t flags) { return auxstatus_Texts(auxstatus_GmFlags, flags); }

bool ReadAuxNetStats(std::span<const std::byte> bytes, AUXNETSTATS* out) {
    if (!out || bytes.size() < AUXNETSTATS::Size) return false;
    out->framesPerSecond = auxstatus_I32(bytes, 0);
    out->latency = auxstatus_I32(bytes, 4);
    out->bandwidth = auxstatus_I32(bytes, 8);
    out->droppedBandwidth = auxstatus_I32(bytes, 12);
    out->lostPackets = auxstatus_I32(bytes, 16);
    out->corruptPackets = auxstatus_I32(bytes, 20);
    return true;
}

double BytesToGiB(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0 / 1024.0; }

std::string FormatStatusFirstLine(std::int32_t framesPerSecond, double workingSetGiB, double availableGiB) {
    char text[128];
    std::snprintf(text, sizeof text, "FPS: %d,  Memory: %.2f GiB of %.2f GiB", framesPerSecond, workingSetGiB,
                  availableGiB);
    return text;
}

std::string FormatStatusSecondLine(const AUXNETSTATS& stats) {
    char text[192];
    std::snprintf(text, sizeof text, "Latency: %d,  BW: %d  |  Lost Packets: %d,  Corrupt Packets %d,  BW Dropped %d",
                  stats.latency, stats.bandwidth, stats.lostPackets, stats.corruptPackets, stats.droppedBandwidth);
    return text;
}

std::string FormatPingLine(const std::tm& local, std::int32_t latency) {
    char line[96];
    // std::tm counts months from 0 and years from 1900: tm_mon 0, tm_mday 5, tm_year 124 print as
    // 01-05-2024.
    std::snprintf(line, sizeof line, "%02d-%02d-%02d %02d:%02d:%02d > %d ms\n", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, latency);
    return line;
}

bool AppendPingLine(const std::string& line) {
    // The client works in its installation folder, wherever it was started from.
    const auto path = platform::ResolveClientPath(auxstatus_PingLog);
    if (!path) return false;
    std::FILE* file = std::fopen(path->c_str(), "a");
    if (!file) return false;
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    // fclose stands first so the file is closed even after a short write; its own result counts
    // too, as buffered text may fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}

bool ReadWorldChangeZone(std::span<const std::byte> data, AUXWORLDCHANGEZONE* out) {
    if (!out) return false;
    kvkeybytes::Reader reader(data);
    AUXWORLDCHANGEZONE zone;
    float angles[3] = {};
    reader.F32(&zone.position.X);
    reader.F32(&zone.position.Y);
    reader.F32(&zone.position.Z);
    // The angles are read just to get past them to the integers.
    for (float& angle : angles) reader.F32(&angle);
    reader.I32(&zone.source);
    reader.I32(&zone.destination);
    reader.I32(&zone.entry);
    if (!reader.ok()) return false;
    *out = zone;
    return true;
}

bool WorldWithoutChangeWarning(std::int32_t ownWorld) { return ownWorld >= 920 && ownWorld <= 989; }

// Each rule rules a point out by itself, so their order does not change the result. In own world
// 5, source 3, destination 5, entry 3 does not count; with entry 4 it does.
bool WorldChangeZoneCounts(std::int32_t ownWorld, const AUXWORLDCHANGEZONE& zone) {
    if (WorldWithoutChangeWarning(ownWorld)) return false;
    if (zone.destination == ownWorld && zone.source == zone.entry) return false;
    if (zone.source == zone.destination && zone.destination == zone.entry) return false;
    if (zone.entry == -1) return false;
    if (zone.destination == 1 && zone.entry == 0) return false;
    if (zone.destination > 1000 && zone.destination == zone.entry) return false;
    return true;
}

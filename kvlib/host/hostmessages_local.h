// Blocks the host hands to its own receiver and the copy-data formats it speaks
// with companion programs. Only the host's message code and its tests use these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace HostCopyData {
// Request numbers of WM_COPYDATA from a companion program.
constexpr std::uintptr_t ShowText = 101;      // text block
constexpr std::uintptr_t SetColour = 102;     // colour block
constexpr std::uintptr_t Query = 103;         // query block
constexpr std::uintptr_t QueryReply = 104;    // what the host answers a query with
constexpr std::uintptr_t AddWindow = 105;     // window block
constexpr std::uintptr_t RemoveWindow = 106;  // window block
constexpr std::uintptr_t Relayed = 107;       // wParam of a relayed deferred message
constexpr std::uintptr_t Flush = 108;
constexpr std::uintptr_t InputText = 109;     // text block

constexpr std::uint32_t WindowBlockBytes = 8;  // the handle, little-endian
constexpr std::uint32_t QueryBlockBytes = 16;  // reply window (8), query number (2), padding
constexpr std::uint32_t ColourBlockBytes = 4;  // red, green, blue, unused
constexpr std::uint32_t MaxTextIn = 511;
constexpr std::uint32_t MaxTextOut = 63;
constexpr std::uint32_t TimeoutMs = 1000;
}  // namespace HostCopyData

// Local message 4030: the text a companion program sent and the host colour to draw it in.
struct HOSTSHOWTEXT {
    const char* text;
    float* colour;  // red, green, blue, alpha
};
static_assert(sizeof(HOSTSHOWTEXT) == 16);

// Local message 5100: a display text looked up by kind and value.
struct HOSTLOOKUPTEXT {
    std::int32_t kind;
    std::int32_t value;
    const char* text;  // filled by whoever answers
    std::uint64_t reserved;
};
static_assert(sizeof(HOSTLOOKUPTEXT) == 24);

// Offsets in the 48-byte character summary of local message 1013.
namespace HostSummary {
constexpr std::uint32_t Bytes = 48;
constexpr std::size_t LookupValue = 20;  // 32-bit
constexpr std::size_t ExtraValue = 24;   // 32-bit; low four bits
constexpr std::size_t Faction = 28;      // 32-bit
constexpr std::size_t Second = 41;       // byte
constexpr std::size_t First = 42;        // byte
}  // namespace HostSummary

constexpr std::uint32_t HostCharacterRecordBytes = 32;  // local message 160; byte 8 is the row
constexpr std::uint32_t HostCheckBlockBytes = 8194;     // local message 10020

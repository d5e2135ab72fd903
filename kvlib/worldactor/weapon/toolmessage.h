// The message a tool sends its owner actor so that the same tool on the other side
// (client or server) hears it: actor message 8001 with a 16-byte block {kind, size,
// payload pointer}. The player layer carries it as a control message of the kind byte
// followed by the payload bytes and hands it to the owner's weapon there with the same
// block. Each tool defines its kinds; the block only frames them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/win32/types.h"

class BASEWORLDACTOR;

struct TOOLMESSAGE {
    static constexpr std::uint32_t Code = 8001;
    static constexpr std::int32_t Size = 16;
    static constexpr std::size_t MaxPayload = 0xFFFF;

    BYTE kind = 0;
    BYTE reserved0 = 0;
    std::uint16_t size = 0;  // payload bytes
    std::uint32_t reserved1 = 0;
    const void* payload = nullptr;  // null when size is 0
};
static_assert(sizeof(TOOLMESSAGE) == 16 && offsetof(TOOLMESSAGE, size) == 2 && offsetof(TOOLMESSAGE, payload) == 8);

// The block for the payload; false for a payload too long for the 16-bit size. The block
// points into the payload, which must outlive it.
bool MakeToolMessage(BYTE kind, std::span<const std::byte> payload, TOOLMESSAGE* out);
// The block as a weapon's or actor's HandleMessage got it: exactly 16 bytes, and a
// payload pointer whenever the size is not 0 (a pointer with size 0 is dropped).
bool ReadToolMessage(const void* block, std::int32_t size, TOOLMESSAGE* out);
// The payload bytes the block names; empty for none.
std::span<const std::byte> ToolMessagePayload(const TOOLMESSAGE& message);

// The control message's body: the kind byte, then the payload.
std::vector<std::byte> WriteToolMessageWire(const TOOLMESSAGE& message);
// The block for a body another machine sent: at least the kind byte, at most 0xFFFF
// payload bytes; the block points into bytes.
bool ReadToolMessageWire(std::span<const std::byte> bytes, TOOLMESSAGE* out);

// Sends the block to the actor (message 8001); the actor's answer, 0 without an actor or
// for a payload too long.
std::int32_t SendToolMessage(BASEWORLDACTOR* actor, BYTE kind, std::span<const std::byte> payload);

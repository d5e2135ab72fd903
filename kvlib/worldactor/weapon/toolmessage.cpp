/*
 * Builds, checks and unpacks the block that frames a tool's message. The wire form carries no size
 * field, so the reader takes the payload size from the body's length. No function here copies the
 * payload into a block; a block just points at the caller's bytes.
 */
#include "worldactor/weapon/toolmessage.h"

#include <cstring>

#include "gamebase/WorldActor/baseworldactor.h"

bool MakeToolMessage(BYTE kind, std::span<const std::byte> payload, TOOLMESSAGE* out) {
    // A payload of 65536 bytes would wrap the 16-bit size to 0, so it is refused; out is written
    // only on success.
    if (!out || payload.size() > TOOLMESSAGE::MaxPayload) return false;
    TOOLMESSAGE message;
    message.kind = kind;
    message.size = static_cast<std::uint16_t>(payload.size());
    message.payload = payload.empty() ? nullptr : payload.data();
    *out = message;
    return true;
}

bool ReadToolMessage(const void* block, std::int32_t size, TOOLMESSAGE* out) {
    if (!block || !out || size != TOOLMESSAGE::Size) return false;
    TOOLMESSAGE message;
    // Copied bytewise, so the incoming block needs no alignment.
    std::memcpy(&message, block, sizeof message);
    if (message.size > 0 && !message.payload) return false;
    if (message.size == 0) message.payload = nullptr;
    message.reserved0 = 0;
    message.reserved1 = 0;
    *out = message;
    return true;
}

std::span<const std::byte> ToolMessagePayload(const TOOLMESSAGE& message) {
    if (message.size == 0 || !message.payload) return {};
    return {static_cast<const std::byte*>(message.payload), message.size};
}

// Kind 3 with payload 5, 6 gives the three bytes 3, 5, 6.
std::vector<std::byte> WriteToolMessageWire(const TOOLMESSAGE& message) {
    const std::span<const std::byte> payload = ToolMessagePayload(message);
    std::vector<std::byte> bytes;
    bytes.reserve(payload.size() + 1);
    bytes.push_back(static_cast<std::byte>(message.kind));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

bool ReadToolMessageWire(std::span<const std::byte> bytes, TOOLMESSAGE* out) {
    if (bytes.empty()) return false;
    return MakeToolMessage(static_cast<BYTE>(bytes[0]), bytes.subspan(1), out);
}

std::int32_t SendToolMessage(BASEWORLDACTOR* actor, BYTE kind, std::span<const std::byte> payload) {
    TOOLMESSAGE message;
    if (!actor || !MakeToolMessage(kind, payload, &message)) return 0;
    // The block is a local, valid only during this call.
    return actor->ProcessMessage(TOOLMESSAGE::Code, TOOLMESSAGE::Size, &message);
}

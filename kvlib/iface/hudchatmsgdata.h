// The chat line record that local message 4008 carries to the HUD chat.
#pragma once

#include <cstddef>
#include <cstdint>

struct HUDCHATMSGDATA {
    std::int32_t SpeakerId = -1;       // -1 for none
    std::int32_t Channel = 0;          // 253 to 255 share one colour
    std::uint32_t CustomChannel = 0;   // the custom sub-channel; read only on channel 5
    const char* Name = nullptr;        // may be null
    const char* Text = nullptr;
    std::int32_t Unused = 0;           // not read by the HUD
    std::int32_t ActorId = 0;          // the sender's world actor
};
static_assert(sizeof(void*) != 8 || sizeof(HUDCHATMSGDATA) == 40, "the record is 40 bytes");
static_assert(sizeof(void*) != 8 || (offsetof(HUDCHATMSGDATA, Name) == 16 && offsetof(HUDCHATMSGDATA, ActorId) == 36),
              "the fields keep their places");

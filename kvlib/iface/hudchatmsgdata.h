// The chat line record that local message 4008 carries to the HUD chat.
#pragma once

#include <cstdint>

struct HUDCHATMSGDATA {
    std::int32_t SpeakerId = -1;  // -1 for none
    std::int32_t Channel = 0;     // 253 to 255 share one colour
    std::intptr_t Relation = 0;   // the world client's relation value
    const char* Name = nullptr;
    const char* Text = nullptr;
    std::int32_t Extra1 = 0;
    std::int32_t Extra2 = 0;
};
static_assert(sizeof(void*) != 8 || sizeof(HUDCHATMSGDATA) == 40, "the record is 40 bytes");

#include "fx/weathermgr.h"

bool WEATHERMGR::Update(const kvTransform*, float time) {
    // No blending yet: a requested weather is switched to at the next update.
    if (requested != current) SetWeatherNow(requested);
    lastUpdate = time;
    return true;
}

void WEATHERMGR::RequestWeather(std::uint16_t id, float blendSeconds) {
    requested = id;
    blend = blendSeconds;
}

void WEATHERMGR::SetWeatherNow(std::uint16_t id) {
    current = id;
    requested = id;
}

std::uint16_t WEATHERMGR::WriteState(std::uint8_t*, std::uint16_t) const { return 0; }

std::uint16_t WEATHERMGR::ReadState(const std::uint8_t*, std::uint16_t) { return 0; }

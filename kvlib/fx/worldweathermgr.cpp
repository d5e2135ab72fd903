/*
 * Counts weather messages and keeps the latest kind and payload, replacing the one before;
 * processing, saving and restoring do nothing.
 */
#include "fx/worldweathermgr.h"

void WorldWeatherManager::ProcessWeather() {}

void WorldWeatherManager::OnWeatherMessage(std::uint8_t kind, std::int32_t length, const std::uint8_t* data) {
    ++messages;
    lastKind = kind;
    if (data == nullptr || length <= 0)
        lastPayload.clear();
    else
        lastPayload.assign(data, data + length);
}

void WorldWeatherManager::SaveWeatherState() {}

void WorldWeatherManager::RestoreWeatherState() {}

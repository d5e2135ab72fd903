// The client screen's weather scheduler: it lives as long as its screen, survives
// world changes, steps once per process step and is handed the received weather
// messages (network type 36). A stand-in: the weather subsystem's own work replaces
// the insides; this one schedules nothing and keeps the last message it was told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct HOSTCONTEXT;

class WorldWeatherManager {
public:
    explicit WorldWeatherManager(HOSTCONTEXT* context) : context(context) {}
    WorldWeatherManager(const WorldWeatherManager&) = delete;
    WorldWeatherManager& operator=(const WorldWeatherManager&) = delete;

    void ProcessWeather();
    // The byte after the message type and the rest of the message. A negative length or
    // missing data is kept as an empty payload.
    void OnWeatherMessage(std::uint8_t kind, std::int32_t length, const std::uint8_t* data);
    void SaveWeatherState();     // before the old world is deleted
    void RestoreWeatherState();  // after the new world exists

    HOSTCONTEXT* GetContext() const { return context; }
    std::size_t GetMessageCount() const { return messages; }
    std::uint8_t GetLastKind() const { return lastKind; }
    const std::vector<std::uint8_t>& GetLastPayload() const { return lastPayload; }

private:
    HOSTCONTEXT* context;
    std::size_t messages = 0;
    std::uint8_t lastKind = 0;
    std::vector<std::uint8_t> lastPayload;
};

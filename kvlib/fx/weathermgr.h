// The sky and weather of one world on a client that shows effects. The weather
// subsystem's own work adds the sky, the sun and the weather effects; this one keeps
// what the world manager hands it.
#pragma once

#include <cstdint>

#include "base/object.h"
#include "engine/Engine/vecmath.h"

struct HOSTCONTEXT;

class WEATHERMGR : public MEMOBJECT {
public:
    explicit WEATHERMGR(HOSTCONTEXT* context) : context(context) {}
    virtual ~WEATHERMGR() = default;

    virtual bool Update(const kvTransform* viewer, float time);
    void RequestWeather(std::uint16_t id, float blendSeconds);
    void SetWeatherNow(std::uint16_t id);
    void SetCompassAzimuth(float degrees) { compass = degrees; }
    std::uint16_t WriteState(std::uint8_t* buffer, std::uint16_t capacity) const;
    std::uint16_t ReadState(const std::uint8_t* buffer, std::uint16_t length);

    std::uint16_t GetRequestedWeather() const { return requested; }
    std::uint16_t GetCurrentWeather() const { return current; }
    float GetCompassAzimuth() const { return compass; }
    HOSTCONTEXT* GetContext() const { return context; }

private:
    HOSTCONTEXT* context;
    std::uint16_t requested = 1;
    std::uint16_t current = 1;
    float blend = 0.0f;
    float compass = 0.0f;
    float lastUpdate = 0.0f;
};

// What the record keeps of a mission and a temporary effect until their own rules come:
// the record holds them and lets them go when it ends.
#pragma once

#include <cstdint>

class CS_MISSION {
public:
    virtual ~CS_MISSION() = default;
    // The record's hold on it ends; the mission decides whether it goes.
    virtual void Release() = 0;
};

class CS_TEMPEFFECT {
public:
    virtual ~CS_TEMPEFFECT() = default;
    virtual std::uint8_t GetKind() const = 0;
};

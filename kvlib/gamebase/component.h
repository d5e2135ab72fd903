// The base of every object the component factory makes.
#pragma once

#include <cstdint>

class COMPONENT {
public:
    virtual ~COMPONENT() = default;
    // The part of the object that answers to the interface kind, or null when it has
    // none; the caller does not own what comes back.
    virtual void* QueryInterface(std::uint32_t kind) = 0;
};

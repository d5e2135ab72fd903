// A rectangle of screen or bitmap pixels.
#pragma once

#include <cstdint>

struct kvRect {
    std::int32_t Left, Right, Top, Bottom;
};

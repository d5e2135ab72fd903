// The weather effects, made with (context, u16 weather parameter, creation time). Each
// records its arguments until the real class lands.
#pragma once

#include <cstdint>

#include "fx/recordedworldgfx.h"

// Defines one weather class per use. #NAME turns the class identifier into the recorded name, so
// the two cannot drift apart, and the 16-bit parameter becomes the sole entry of GetArguments.
#define KV_WEATHER_CLASS(NAME)                                                       \
    class NAME : public RECORDEDWORLDGFX {                                           \
    public:                                                                          \
        NAME(HOSTCONTEXT* context, std::uint16_t parameter, float creationTime)      \
            : RECORDEDWORLDGFX(#NAME, context, creationTime) {                       \
            Keep(parameter);                                                         \
        }                                                                            \
    };

// The macro body ends with its own semicolon, so these lines carry none. A further weather needs
// one more line before the #undef.
KV_WEATHER_CLASS(BRIGHTSKY)
KV_WEATHER_CLASS(SINGLECLOUDS)
KV_WEATHER_CLASS(CLOUDY)
KV_WEATHER_CLASS(LIGHTRAIN)
KV_WEATHER_CLASS(HEAVYRAIN)
KV_WEATHER_CLASS(THUNDERSTORM)
KV_WEATHER_CLASS(LIGHTSNOW)
KV_WEATHER_CLASS(SANDSTORM)
KV_WEATHER_CLASS(FALLOUT)
KV_WEATHER_CLASS(HEAVYSNOW)
KV_WEATHER_CLASS(HEAVYFOG)
KV_WEATHER_CLASS(SEABRIGHTSKY)

#undef KV_WEATHER_CLASS

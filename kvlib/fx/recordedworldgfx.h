// The base of the world effect and weather classes as they stand: each records its class
// name and what its constructor was given (a copy of its creation record, or its
// separate arguments in order, and the creation time) until the real class lands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "fx/worldgfx.h"

// One constructor argument as it was passed; pointers are kept as addresses.
using GFXARGUMENT = std::variant<std::uint8_t, std::uint16_t, std::int32_t, float, const void*>;

class RECORDEDWORLDGFX : public BASEWORLDGFX {
public:
    RECORDEDWORLDGFX(const RECORDEDWORLDGFX&) = delete;
    RECORDEDWORLDGFX& operator=(const RECORDEDWORLDGFX&) = delete;

    const char* GetClassName() const { return className; }
    HOSTCONTEXT* GetContext() const { return context; }
    float GetCreationTime() const { return creationTime; }
    // Classes made from a record: a copy of it; empty for the others.
    const std::vector<std::byte>& GetRecord() const { return record; }
    // Classes made from separate arguments: the arguments after the context, in order,
    // the creation time left out.
    const std::vector<GFXARGUMENT>& GetArguments() const { return arguments; }

protected:
    RECORDEDWORLDGFX(const char* className, HOSTCONTEXT* context, float creationTime);
    RECORDEDWORLDGFX(const char* className, HOSTCONTEXT* context, std::span<const std::byte> record,
                     float creationTime);

    template <class... Args>
    void Keep(Args... values) {
        (arguments.push_back(Argument(values)), ...);
    }

private:
    static GFXARGUMENT Argument(std::uint8_t value) { return value; }
    static GFXARGUMENT Argument(std::uint16_t value) { return value; }
    static GFXARGUMENT Argument(std::int32_t value) { return value; }
    static GFXARGUMENT Argument(float value) { return value; }
    template <class T>
    static GFXARGUMENT Argument(const T* value) {
        return static_cast<const void*>(value);
    }

    const char* className;
    float creationTime;
    std::vector<std::byte> record;
    std::vector<GFXARGUMENT> arguments;
};

// Recording stand-ins for the classes the object factories construct before those
// classes exist: each keeps its class name and the arguments it was constructed with,
// so the factory's choice of class and constructor can be read back. One macro line
// declares a named stand-in; each is replaced by its real class when that lands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/component.h"

struct HOSTCONTEXT;

// A creation record as the constructors receive it.
using STANDINRECORD = std::span<const std::byte>;

// What a constructor was given; absent fields were not among its arguments.
struct STANDINARGS {
    HOSTCONTEXT* context = nullptr;
    std::optional<std::uint32_t> objectId;
    std::optional<std::vector<std::byte>> record;  // a copy: the caller's block is the caller's
    std::optional<float> creationTime;
    std::optional<std::int32_t> flag;        // the players' 1, the spectator camera's true
    std::optional<std::uint16_t> recordSize;  // the size argument of the constructors that take one
};

class STANDIN {
public:
    STANDIN(const char* className, STANDINARGS args) : className(className), args(std::move(args)) {}
    virtual ~STANDIN() = default;
    const char* GetClassName() const { return className; }
    const STANDINARGS& GetArgs() const { return args; }

private:
    const char* className;
    STANDINARGS args;
};

// The constructor shapes of the world-actor classes.
class STANDINWORLDACTOR : public BASEWORLDACTOR, public STANDIN {
public:
    STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, STANDINRECORD record, float time);
    STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, STANDINRECORD record);
    STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, std::uint32_t id, STANDINRECORD record, float time,
                      std::int32_t flag);
    STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, std::uint32_t id, STANDINRECORD record, float time);
    STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, std::uint32_t id, STANDINRECORD record,
                      std::uint16_t size, float time);
    STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, STANDINRECORD record, std::uint32_t id);
    STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, std::uint32_t id, STANDINRECORD record);
    STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, bool flag);
    STANDINWORLDACTOR(const char* name, HOSTCONTEXT* context, STANDINRECORD record, std::uint32_t id, float time);
};

// World effects: (context, record) and (context, record, time).
class STANDINWORLDGFX : public BASEWORLDGFX, public STANDIN {
public:
    STANDINWORLDGFX(const char* name, HOSTCONTEXT* context, STANDINRECORD record);
    STANDINWORLDGFX(const char* name, HOSTCONTEXT* context, STANDINRECORD record, float time);
};

// Plain components: (context, record). Interface kind 1 answers the component.
class STANDINCOMPONENT : public COMPONENT, public STANDIN {
public:
    STANDINCOMPONENT(const char* name, HOSTCONTEXT* context, STANDINRECORD record);
    void* QueryInterface(std::uint32_t kind) override;
};

#define KV_STANDIN(NAME, BASE)                                                           \
    class NAME : public BASE {                                                           \
    public:                                                                              \
        template <class... Args>                                                         \
        explicit NAME(Args&&... args) : BASE(#NAME, std::forward<Args>(args)...) {}      \
    }

#define KV_STANDIN_WORLDACTOR(NAME) KV_STANDIN(NAME, STANDINWORLDACTOR)
#define KV_STANDIN_WORLDGFX(NAME) KV_STANDIN(NAME, STANDINWORLDGFX)
#define KV_STANDIN_COMPONENT(NAME) KV_STANDIN(NAME, STANDINCOMPONENT)
